#include "helpers/exact/decimal_words.hpp"

#include <algorithm>

namespace zarn {

u128 power_of_ten(int exponent) {
  u128 value = 1;
  for (int i = 0; i < exponent; ++i) value *= 10;
  return value;
}

namespace {

int decimal_digits(u128 value) {
  int digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

}  // namespace

int fewest_digits(std::span<const SignedMagnitude> values, int scale) {
  int trailing = scale;  // the zeros every non-zero figure ends in, at most `scale`
  bool any = false;
  for (const SignedMagnitude& value : values) {
    if (value.magnitude == 0) continue;
    any = true;
    u128 rest = value.magnitude;
    int zeros = 0;
    while (zeros < trailing && rest % 10 == 0) {
      rest /= 10;
      ++zeros;
    }
    trailing = zeros;
    if (!trailing) break;
  }
  return any ? scale - trailing : 0;
}

std::optional<std::vector<std::uint64_t>> decimal_words(std::span<const SignedMagnitude> values, int scale,
                                                         int fewest) {
  if (fewest >= kDecimalDigits) return std::nullopt;  // with the digit before the point, 39 or more
  // A non-zero magnitude below 2^127 ends in 38 zeros at most, so only zeros meet a wider divisor.
  const u128 divisor = power_of_ten(std::min(scale - fewest, kDecimalDigits));
  u128 widest = 0;
  std::vector<std::uint64_t> words(2 * values.size());
  for (size_t index = 0; index < values.size(); ++index) {
    const u128 magnitude = values[index].magnitude / divisor;
    widest = std::max(widest, magnitude);
    const u128 bits = values[index].negative ? -magnitude : magnitude;
    words[2 * index] = static_cast<std::uint64_t>(bits);
    words[2 * index + 1] = static_cast<std::uint64_t>(bits >> 64);
  }
  if (fewest + decimal_digits(widest / power_of_ten(fewest)) > kDecimalDigits) return std::nullopt;
  return words;
}

}  // namespace zarn
