#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "helpers/decimal/decimal.hpp"
#include "helpers/decimal/powers.hpp"

namespace zarn {
namespace {

using decimal_detail::kMaxDigitsPerWord;
using decimal_detail::kPowersOfTen;
using decimal_detail::u128;

// "00", "01", … "99": two digits per step halves the chain of dependent divisions.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Decimal digits of a number below 10^20 (0 has none).
int count_digits(std::uint64_t value) {
  // 1233 / 4096 is just above log10(2), so this is the digit count or one more.
  const int guess = (std::bit_width(value) * 1233) >> 12;
  return guess + (value >= static_cast<std::uint64_t>(kPowersOfTen[guess]) ? 1 : 0);
}

// The digits of a coefficient, zero-padded on the left, handed out from the least significant one. The coefficient
// is held as two words of 19 digits so that all the digit work is 64-bit.
class DigitsFromRight {
 public:
  explicit DigitsFromRight(u128 coefficient) {
    const u128 word = kPowersOfTen[kMaxDigitsPerWord];
    if (coefficient < word) {
      low_ = static_cast<std::uint64_t>(coefficient);
    } else {
      high_ = static_cast<std::uint64_t>(coefficient / word);
      low_ = static_cast<std::uint64_t>(coefficient - high_ * word);
    }
    digits_ = high_ != 0 ? kMaxDigitsPerWord + count_digits(high_) : count_digits(low_);
  }

  int significant_digits() const { return digits_; }

  // Writes the next `count` digits so that they end just before `end`; returns where they start.
  char* write(char* end, int count) {
    while (count > 0) {
      if (left_in_low_ == 0) {
        low_ = high_;
        high_ = 0;
        left_in_low_ = kMaxDigitsPerWord;
      }
      const int batch = std::min(count, left_in_low_);
      count -= batch;
      left_in_low_ -= batch;
      int pending = batch;
      for (; pending >= 2; pending -= 2) {
        const auto pair = static_cast<std::size_t>(low_ % 100) * 2;
        low_ /= 100;
        end -= 2;
        end[0] = kDigitPairs[pair];
        end[1] = kDigitPairs[pair + 1];
      }
      if (pending == 1) {
        *--end = static_cast<char>('0' + low_ % 10);
        low_ /= 10;
      }
    }
    return end;
  }

 private:
  std::uint64_t low_ = 0;
  std::uint64_t high_ = 0;
  int left_in_low_ = kMaxDigitsPerWord;
  int digits_ = 0;
};

}  // namespace

std::size_t Decimal::write(char* out) const {
  DigitsFromRight digits(coefficient());
  // At least one integer digit: 0.5, not .5.
  const int integer_digits = std::max(digits.significant_digits() - scale_, 1);
  const std::size_t length =
      (negative_ ? 1 : 0) + static_cast<std::size_t>(integer_digits) + (scale_ > 0 ? scale_ + 1u : 0u);
  char* p = out + length;
  if (scale_ > 0) {
    p = digits.write(p, scale_);
    *--p = '.';
  }
  p = digits.write(p, integer_digits);
  if (negative_) *--p = '-';
  return length;
}

std::string Decimal::to_string() const {
  char text[kTextCapacity];
  return std::string(text, write(text));
}

}  // namespace zarn
