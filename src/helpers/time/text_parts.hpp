#pragma once

#include <cstdint>
#include <string>

namespace zarn {

// Writers for the numeric parts of a time's text forms, shared by the display, log and strftime-style forms.

enum class Padding { none, zeros, spaces };

// At least `width` digits, padded on the left. A minus sign goes right before the digits, so zero padding
// follows it ("-0005") and space padding precedes it ("   -5"). Returns the end of the text; at most 20 + width
// characters.
char* write_number(char* out, int64_t value, int width, Padding padding);
void append_number(std::string& out, int64_t value, int width, Padding padding);

// The nanoseconds of a second (below 1e9) as 3, 6 or 9 digits, optionally after a dot. With digits 0, the
// fewest of those that show the value exactly, and nothing at all when it is zero.
void append_fraction(std::string& out, uint32_t nanos, int digits, bool dot);

// Sign, two-digit hours and two-digit minutes, with a colon between them if asked: +08:00, -0530.
void append_offset(std::string& out, int32_t offset, bool colon);

}  // namespace zarn
