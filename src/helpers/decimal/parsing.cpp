#include <algorithm>
#include <cstdint>

#include "helpers/decimal/decimal.hpp"
#include "helpers/decimal/decimal_errors.hpp"
#include "helpers/decimal/powers.hpp"

namespace zarn {
namespace {

using decimal_detail::DecimalAccess;
using decimal_detail::kMaxDigitsPerWord;
using decimal_detail::kPowersOfTen;
using decimal_detail::u128;

// Any exponent at least this large already puts a non-zero mantissa that fits in memory out of range, so larger
// ones are capped here instead of overflowing.
constexpr std::int64_t kExponentCap = 1'000'000'000'000'000;

// 2^96 is below 10^29, so a coefficient of 30 significant digits never fits.
constexpr std::int64_t kMaxCoefficientDigits = 29;

// A number in plain notation (sign, digits, optional point and digits) optionally followed by an exponent.
struct Notation {
  bool negative = false;
  std::string_view integer_digits;
  std::string_view fraction_digits;
  std::int64_t exponent = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Fills `notation` and tells whether the whole text is a number.
bool scan(std::string_view text, Notation& notation) {
  std::size_t i = 0;
  const auto at = [&](auto... options) { return i < text.size() && ((text[i] == options) || ...); };
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    return text.substr(start, i - start);
  };

  if (at('+', '-')) notation.negative = text[i++] == '-';
  notation.integer_digits = digits();
  if (at('.')) {
    ++i;
    notation.fraction_digits = digits();
  }
  if (notation.integer_digits.empty() && notation.fraction_digits.empty()) return false;
  if (at('e', 'E')) {
    ++i;
    bool negative_exponent = false;
    if (at('+', '-')) negative_exponent = text[i++] == '-';
    const std::string_view exponent_digits = digits();
    if (exponent_digits.empty()) return false;
    for (const char c : exponent_digits) notation.exponent = std::min(notation.exponent * 10 + (c - '0'), kExponentCap);
    if (negative_exponent) notation.exponent = -notation.exponent;
  }
  return i == text.size();
}

// The mantissa's digits read as one integer, the point removed.
class MantissaDigits {
 public:
  explicit MantissaDigits(const Notation& notation)
      : integer_(notation.integer_digits), fraction_(notation.fraction_digits) {}

  std::size_t size() const { return integer_.size() + fraction_.size(); }
  int operator[](std::size_t i) const {
    return (i < integer_.size() ? integer_[i] : fraction_[i - integer_.size()]) - '0';
  }

 private:
  std::string_view integer_;
  std::string_view fraction_;
};

// digits[first, end) as an integer, at most 29 digits, read 19 at a time in 64 bits.
u128 read_digits(const MantissaDigits& digits, std::size_t first, std::size_t end) {
  u128 value = 0;
  while (first < end) {
    const std::size_t count = std::min<std::size_t>(end - first, kMaxDigitsPerWord);
    std::uint64_t word = 0;
    for (const std::size_t word_end = first + count; first < word_end; ++first) {
      word = word * 10 + static_cast<unsigned>(digits[first]);
    }
    value = value * kPowersOfTen[count] + word;
  }
  return value;
}

}  // namespace

Result<Decimal> Decimal::parse(std::string_view text) {
  Notation notation;
  if (!scan(text, notation)) return Error("Failed to parse");
  const MantissaDigits digits(notation);
  // value = digits × 10^-scale
  std::int64_t scale = static_cast<std::int64_t>(notation.fraction_digits.size()) - notation.exponent;

  std::size_t first = 0;
  while (first < digits.size() && digits[first] == 0) ++first;
  if (first == digits.size()) {
    // Zero needs no digits, so any exponent is fine: the scale is clamped into 0..28.
    return DecimalAccess::make(notation.negative, 0, static_cast<int>(std::clamp<std::int64_t>(scale, 0, kMaxScale)));
  }
  std::size_t end = digits.size();
  std::size_t trailing_zeros = 0;
  while (digits[end - 1 - trailing_zeros] == 0) ++trailing_zeros;

  // Too many fractional digits is only an error when the excess ones are not all zeros.
  if (scale > kMaxScale) {
    const auto excess = static_cast<std::size_t>(scale - kMaxScale);
    if (excess > trailing_zeros) return decimal_detail::scale_overflow_error();
    end -= excess;
    scale = kMaxScale;
  }
  // A negative scale means zeros to append to reach scale 0.
  const std::int64_t appended_zeros = std::max<std::int64_t>(-scale, 0);
  scale = std::max<std::int64_t>(scale, 0);
  if (static_cast<std::int64_t>(end - first) + appended_zeros > kMaxCoefficientDigits) {
    return decimal_detail::coefficient_overflow_error();
  }
  const u128 coefficient =
      read_digits(digits, first, end) * kPowersOfTen[static_cast<std::size_t>(appended_zeros)];
  if (coefficient >= kCoefficientLimit) return decimal_detail::coefficient_overflow_error();
  return DecimalAccess::make(notation.negative, coefficient, static_cast<int>(scale));
}

}  // namespace zarn
