#pragma once

#include <cstdint>
#include <span>

#include "helpers/error/result.hpp"

namespace zarn {

// Fills `out` with random bytes from the operating system: getrandom(2), else /dev/urandom, else (in a sandbox
// that offers neither) fill_clock_mixed. It cannot fail, so that callers such as id generation need no error path.
void fill_os_random(std::span<std::uint8_t> out);

// The sources fill_os_random tries, in order.
Status read_getrandom(std::span<std::uint8_t> out);
Status read_device(const char* path, std::span<std::uint8_t> out);

// Last resort, not cryptographic: a SplitMix64 stream seeded from both clocks, the process id, a call counter and
// the stack address. Ids stay unique and ordered within a process whatever their random bits are; this only keeps
// different processes from drawing the same bits.
void fill_clock_mixed(std::span<std::uint8_t> out);

}  // namespace zarn
