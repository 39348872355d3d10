#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "helpers/decimal/decimal.hpp"
#include "helpers/decimal/powers.hpp"

namespace zarn {
namespace {

using decimal_detail::kMaxDigitsPerWord;
using decimal_detail::kPowersOfTen;
using decimal_detail::u128;

// "00", "01", … "99": two digits per division halves the dependent multiplications.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Writes the decimal digits of `value` ending just before `end`, at least `min_digits` of them (zero-padded);
// returns the first digit.
char* write_digits_backwards(std::uint64_t value, char* end, int min_digits) {
  char* p = end;
  while (value >= 100) {
    const auto pair = static_cast<std::size_t>(value % 100) * 2;
    value /= 100;
    p -= 2;
    p[0] = kDigitPairs[pair];
    p[1] = kDigitPairs[pair + 1];
  }
  if (value >= 10) {
    p -= 2;
    p[0] = kDigitPairs[value * 2];
    p[1] = kDigitPairs[value * 2 + 1];
  } else {
    *--p = static_cast<char>('0' + value);
  }
  while (end - p < min_digits) *--p = '0';
  return p;
}

}  // namespace

std::size_t Decimal::write(char* out) const {
  // The digits of the coefficient: 29 at most, 2^96 being below 10^29.
  char buffer[32];
  char* const end = buffer + sizeof buffer;
  char* first;
  const u128 value = coefficient();
  if ((value >> 64) == 0) {
    first = write_digits_backwards(static_cast<std::uint64_t>(value), end, 1);
  } else {
    const auto word = static_cast<std::uint64_t>(kPowersOfTen[kMaxDigitsPerWord]);
    const u128 high = value / word;
    first = write_digits_backwards(static_cast<std::uint64_t>(value - high * word), end, kMaxDigitsPerWord);
    first = write_digits_backwards(static_cast<std::uint64_t>(high), first, 1);
  }
  const int digits = static_cast<int>(end - first);
  const int fraction_digits = std::min<int>(digits, scale_);
  const int integer_digits = digits - fraction_digits;

  char* p = out;
  if (negative_) *p++ = '-';
  if (integer_digits == 0) {
    *p++ = '0';
  } else {
    std::memcpy(p, first, static_cast<std::size_t>(integer_digits));
    p += integer_digits;
  }
  if (scale_ > 0) {
    *p++ = '.';
    const int leading_zeros = scale_ - fraction_digits;
    std::memset(p, '0', static_cast<std::size_t>(leading_zeros));
    p += leading_zeros;
    std::memcpy(p, first + integer_digits, static_cast<std::size_t>(fraction_digits));
    p += fraction_digits;
  }
  return static_cast<std::size_t>(p - out);
}

std::string Decimal::to_string() const {
  char text[kTextCapacity];
  return std::string(text, write(text));
}

}  // namespace zarn
