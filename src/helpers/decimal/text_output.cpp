#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "helpers/decimal/decimal.hpp"
#include "helpers/decimal/powers.hpp"

namespace zarn {
namespace {

using decimal_detail::kMaxDigitsPerWord;
using decimal_detail::kPowersOfTen;
using decimal_detail::u128;

// "00", "01", … "99": a digit pair per lookup.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

constexpr std::uint32_t kTenToEight = 100'000'000;
constexpr std::uint64_t kTenToSixteen = 10'000'000'000'000'000;
// 2^96 is below 10^29: a high word (the digits above 10^19) of at most 10 digits, a low word of 19.
constexpr int kHighDigits = 10;
constexpr int kCoefficientDigits = kHighDigits + kMaxDigitsPerWord;

// Decimal digits of a number below 10^20 (0 has none).
int count_digits(std::uint64_t value) {
  // 1233 / 4096 is just above log10(2), so this is the digit count or one more.
  const int guess = (std::bit_width(value) * 1233) >> 12;
  return guess + (value >= static_cast<std::uint64_t>(kPowersOfTen[guess]) ? 1 : 0);
}

void write_pair(char* out, std::uint32_t value) { std::memcpy(out, &kDigitPairs[2 * value], 2); }

// The blocks are split in halves rather than peeled off two digits at a time: the halves' divisions do not wait
// for each other, so a block costs the depth of a few multiplications instead of a chain of one per pair.
void write_four(char* out, std::uint32_t value) {
  write_pair(out, value / 100);
  write_pair(out + 2, value % 100);
}

void write_eight(char* out, std::uint32_t value) {
  write_four(out, value / 10'000);
  write_four(out + 4, value % 10'000);
}

// The 19 digits of a number below 10^19, zero-padded on the left.
void write_word(char* out, std::uint64_t value) {
  if (value < kTenToEight) {  // as many figures are: one block, the rest zeros
    std::memset(out, '0', kMaxDigitsPerWord - 8);
    write_eight(out + kMaxDigitsPerWord - 8, static_cast<std::uint32_t>(value));
    return;
  }
  const auto top = static_cast<std::uint32_t>(value / kTenToSixteen);  // below 1000
  const std::uint64_t rest = value % kTenToSixteen;
  out[0] = static_cast<char>('0' + top / 100);
  write_pair(out + 1, top % 100);
  write_eight(out + 3, static_cast<std::uint32_t>(rest / kTenToEight));
  write_eight(out + 11, static_cast<std::uint32_t>(rest % kTenToEight));
}

// The kCoefficientDigits digits of a coefficient, zero-padded on the left; returns how many are significant.
int write_coefficient(char* out, u128 coefficient) {
  const u128 word = kPowersOfTen[kMaxDigitsPerWord];
  std::uint64_t high = 0;
  auto low = static_cast<std::uint64_t>(coefficient);
  if (coefficient >= word) {  // the only case that needs a 128-bit division
    high = static_cast<std::uint64_t>(coefficient / word);
    low = static_cast<std::uint64_t>(coefficient - high * word);
    write_pair(out, static_cast<std::uint32_t>(high / kTenToEight));  // below 80
    write_eight(out + 2, static_cast<std::uint32_t>(high % kTenToEight));
  } else {
    std::memset(out, '0', kHighDigits);
  }
  write_word(out + kHighDigits, low);
  return high != 0 ? kMaxDigitsPerWord + count_digits(high) : count_digits(low);
}

// Copies `count` bytes, at most 32, in a few overlapping fixed-size moves: a copy of variable length is otherwise
// a string instruction whose start-up costs more than all the digit work. Nothing outside the range is touched.
void copy_short(char* to, const char* from, std::size_t count) {
  const auto copy_ends = [&]<std::size_t Size>() {
    std::memcpy(to, from, Size);
    std::memcpy(to + count - Size, from + count - Size, Size);
  };
  if (count >= 16) {
    copy_ends.template operator()<16>();
  } else if (count >= 8) {
    copy_ends.template operator()<8>();
  } else if (count >= 4) {
    copy_ends.template operator()<4>();
  } else {
    for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
  }
}

}  // namespace

std::size_t Decimal::write(char* out) const {
  char digits[kCoefficientDigits];
  const int significant = write_coefficient(digits, coefficient());
  // At least one integer digit: 0.5, not .5. A scale of at most 28 keeps this within the digits written.
  const int shown = std::max(significant, scale_ + 1);
  const int integer_digits = shown - scale_;
  const char* first = digits + kCoefficientDigits - shown;
  char* p = out;
  if (negative_) *p++ = '-';
  copy_short(p, first, static_cast<std::size_t>(integer_digits));
  p += integer_digits;
  if (scale_ > 0) {
    *p++ = '.';
    copy_short(p, first + integer_digits, scale_);
    p += scale_;
  }
  return static_cast<std::size_t>(p - out);
}

std::string Decimal::to_string() const {
  char text[kTextCapacity];
  return std::string(text, write(text));
}

}  // namespace zarn
