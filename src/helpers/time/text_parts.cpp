/*
 * Turns integers into padded decimal text: write_number produces the digits in a caller's buffer,
 * append_number copies its result onto a string, and the fraction and offset writers split their
 * value and pass the parts to append_number.
 */
#include "helpers/time/text_parts.hpp"

#include <cstdlib>

namespace zarn {

char* write_number(char* out, int64_t value, int width, Padding padding) {
  char digits[20];
  int count = 0;
  // Negating in unsigned arithmetic keeps the smallest int64_t, whose magnitude is 2^63, free of
  // signed overflow.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  const int fill = padding == Padding::none ? 0 : width - count;
  if (padding == Padding::spaces) {
    for (int i = 0; i < fill; ++i) *out++ = ' ';
  }
  if (value < 0) *out++ = '-';
  if (padding == Padding::zeros) {
    for (int i = 0; i < fill; ++i) *out++ = '0';
  }
  while (count > 0) *out++ = digits[--count];
  return out;
}

void append_number(std::string& out, int64_t value, int width, Padding padding) {
  // Must hold a sign plus the larger of width and the digit count, so width may be at most 63.
  char buffer[64];
  out.append(buffer, write_number(buffer, value, width, padding));
}

void append_fraction(std::string& out, uint32_t nanos, int digits, bool dot) {
  if (digits == 0) {
    if (nanos == 0) return;
    // 120'000'000 takes 3 digits and reads 120; 1'500 takes 9 and reads 000001500.
    digits = nanos % 1'000'000 == 0 ? 3 : nanos % 1'000 == 0 ? 6 : 9;
  }
  if (dot) out += '.';
  const uint32_t scale = digits == 3 ? 1'000'000 : digits == 6 ? 1'000 : 1;
  append_number(out, nanos / scale, digits, Padding::zeros);
}

void append_offset(std::string& out, int32_t offset, bool colon) {
  const int64_t magnitude = std::llabs(int64_t{offset});
  out += offset < 0 ? '-' : '+';
  append_number(out, magnitude / 3600, 2, Padding::zeros);
  if (colon) out += ':';
  append_number(out, magnitude % 3600 / 60, 2, Padding::zeros);
}

}  // namespace zarn
