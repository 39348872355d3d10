#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "helpers/id/uuid7_sequence.hpp"

namespace zarn {

// A new version-7 UUID as 32 lower-case hexadecimal digits without hyphens. The generator is process-wide and
// thread-safe; the ids one process makes are strictly increasing as text.
std::string new_uuid7();

// The same, written into a caller's buffer without allocating.
void write_uuid7(std::span<char, 32> out);

// The text of an id: 48-bit timestamp, version 7, 12-bit counter, variant 10, then the low 62 bits of `random`.
void format_uuid7(Uuid7Stamp stamp, std::uint64_t random, std::span<char, 32> out);

}  // namespace zarn
