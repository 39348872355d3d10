#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "helpers/exact/rounded_quotient.hpp"

namespace zarn {

// An exact figure as an integer at some scale: its sign and magnitude.
struct SignedMagnitude {
  bool negative;
  u128 magnitude;
};

// The widest decimal128 holds: 38 digits.
constexpr int kDecimalDigits = 38;

// 10^exponent, for 0 <= exponent <= 38.
u128 power_of_ten(int exponent);

// The fewest fractional digits (at most `scale`) that write every one of `values` / 10^scale exactly; 0 for none
// or all zeros.
int fewest_digits(std::span<const SignedMagnitude> values, int scale);

// `values` / 10^scale written at `fewest` digits (fewest_digits of them) as decimal128 words, two's complement,
// low word first; nothing when a figure has more than 38 digits there, counting the 0 before the point of a
// figure below 1.
std::optional<std::vector<std::uint64_t>> decimal_words(std::span<const SignedMagnitude> values, int scale,
                                                         int fewest);

}  // namespace zarn
