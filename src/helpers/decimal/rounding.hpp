#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "helpers/decimal/decimal_errors.hpp"
#include "helpers/decimal/power_of_ten_division.hpp"
#include "helpers/decimal/powers.hpp"
#include "helpers/decimal/uint192.hpp"

namespace zarn::decimal_detail {

// The number of decimal digits of a value below 2^96 (none for 0). 1233 / 4096 is just below log10(2), so the
// estimate from the bit length is the digit count or one less.
inline int decimal_digits(u128 value) {
  const auto high = static_cast<std::uint64_t>(value >> 64), low = static_cast<std::uint64_t>(value);
  const int bits = high != 0 ? 64 + std::bit_width(high) : std::bit_width(low);
  const int estimate = (bits * 1233) >> 12;
  return value >= kPowersOfTen[estimate] ? estimate + 1 : estimate;
}

// For each bit length of a 32-bit value, a step that, added to any value of that length, leaves its number of
// decimal digits in the upper 32 bits: the count d of the length's smallest value there, plus 2^32 - 10^d below when
// the length reaches 10^d, so that the values from 10^d on carry into one more.
inline constexpr auto kDigitCountSteps = [] {
  std::array<std::uint64_t, 33> steps{};
  for (int bits = 1; bits <= 32; ++bits) {
    const std::uint64_t smallest = std::uint64_t{1} << (bits - 1);
    int digits = 0;
    std::uint64_t power = 1;
    while (power <= smallest) {
      power *= 10;
      ++digits;
    }
    // Values of this length from `power` on have one more digit.
    const bool crosses = power < (std::uint64_t{1} << bits);
    steps[bits] = (std::uint64_t(digits) << 32) + (crosses ? (std::uint64_t{1} << 32) - power : 0);
  }
  return steps;
}();

// The number of decimal digits of a 32-bit value (none for 0) in one addition, without a comparison.
inline int decimal_digits(std::uint32_t value) {
  return static_cast<int>((value + kDigitCountSteps[std::bit_width(value)]) >> 32);
}

// The last step of rounding, once `dropped` digits are divided off: the remainder against half of 10^dropped
// decides, ties going to the even neighbour.
inline Result<Decimal> round_divided(bool negative, DividedByPowerOfTen divided, int dropped, int scale,
                                     bool inexact) {
  const auto [kept, removed] = divided;
  const u128 half = kPowerOfTenDivisors.half[dropped];
  const bool up = removed > half || (removed == half && (inexact || (kept & 1) != 0));
  const u128 rounded = kept + (up ? 1 : 0);
  if (rounded < Decimal::kCoefficientLimit) {
    return DecimalAccess::make(negative && rounded != 0, rounded, scale - dropped);
  }

  // Only 2^96 - 1 rounds up to 2^96, from exact values in [2^96 - 1/2, 2^96) · 10^dropped. One more digit must go,
  // and those values then lie in [7922816251426433759354395033.55, 7922816251426433759354395033.6): all round to
  // 7922816251426433759354395034.
  if (dropped == scale) return overflow_error();
  return DecimalAccess::make(negative, Decimal::kCoefficientLimit / 10 + 1, scale - dropped - 1);
}

// Rounding of a 128-bit coefficient that drops a count of digits known when compiled: the divisor's figures become
// constants. Callers reach these through a table indexed by the count, a call whose target the processor predicts,
// so that the division need not wait for the count to be worked out. (For 192-bit coefficients the call costs more
// than it saves.)
template <int Dropped>
Result<Decimal> round_narrow_dropping(bool negative, u128 coefficient, int scale) {
  return round_divided(negative, divide_by_power_of_ten(coefficient, Dropped), Dropped, scale, false);
}

// A 128-bit coefficient loses at most 28 digits, from scale 56 down to 28: its part above 96 bits, below 2^32, has
// at most 10.
inline constexpr int kMaxNarrowDropped = Decimal::kMaxScale;

template <std::size_t... Counts>
constexpr auto narrow_rounders(std::index_sequence<Counts...>) {
  return std::array{&round_narrow_dropping<static_cast<int>(Counts) + 1>...};
}

// Entry k - 1 drops k digits.
inline constexpr auto kNarrowRounders = narrow_rounders(std::make_index_sequence<kMaxNarrowDropped>());

// Drops `dropped` digits, the fewest that fit, from a coefficient of up to 192 bits.
inline Result<Decimal> round_dropping(bool negative, const Uint192& coefficient, int dropped, int scale,
                                      bool inexact) {
  if (dropped > scale) return overflow_error();
  if (dropped == 0) return DecimalAccess::make(negative && coefficient.low() != 0, coefficient.low(), scale);
  return round_divided(negative, divide_by_power_of_ten(coefficient, dropped), dropped, scale, inexact);
}

// The final step of every arithmetic operation: turns an exact result into a Decimal, dropping the fewest trailing
// digits that bring the scale to 28 or less and the coefficient below 2^96, rounded to nearest with ties to even.
// When the rounding carry itself overflows, one more digit is dropped (rounding again from the exact value).
// `inexact` says that the true value lies strictly between `coefficient` and the next integer, as with a division
// remainder; then at least one digit is dropped. A zero result is positive zero. Scale may be up to 56.
inline Result<Decimal> round_to_fit(bool negative, const Uint192& coefficient, int scale, bool inexact = false) {
  // The fewest digits that must go, all found before dividing: those past scale 28, at least one from an inexact
  // value, and those above 96 bits (the coefficient is below 2^96 · 10^k exactly when its part above 96 bits is
  // below 10^k).
  const int dropped =
      std::max({scale - Decimal::kMaxScale, inexact ? 1 : 0, decimal_digits(coefficient.low_after_shift(96))});
  return round_dropping(negative, coefficient, dropped, scale, inexact);
}

// The same for an exact product. Its part above 96 bits is first compared with what the scale calls for, which is
// known early: when it is below, as with most products of long fractions, the division need not wait for its count.
inline Result<Decimal> round_product_to_fit(bool negative, const Uint192& product, int scale) {
  // A branch, not a selection: the division waits for the selected value, but not for a predicted branch.
  int dropped = std::max(scale - Decimal::kMaxScale, 0);
  const u128 above_96_bits = product.low_after_shift(96);
  if (above_96_bits >= kPowersOfTen[dropped]) dropped = std::max(dropped, decimal_digits(above_96_bits));
  return round_dropping(negative, product, dropped, scale, false);
}

// round_to_fit for a result held in 128 bits that does not fit (more than 96 bits or 28 places), in 128-bit
// arithmetic: the part above 96 bits is below 2^32, and at least one digit goes.
inline Result<Decimal> round_narrow(bool negative, u128 coefficient, int scale) {
  const int dropped =
      std::max(scale - Decimal::kMaxScale, decimal_digits(static_cast<std::uint32_t>(coefficient >> 96)));
  if (dropped > scale) return overflow_error();
  return kNarrowRounders[dropped - 1](negative, coefficient, scale);
}

// The same out of line: the caller's path for results that fit stays a few instructions, without the registers
// that rounding needs saved and restored around it.
Result<Decimal> round_narrow_to_fit(bool negative, u128 coefficient, int scale);

// The same for a result held in 128 bits, without the wide work when it already fits.
inline Result<Decimal> round_to_fit(bool negative, u128 coefficient, int scale) {
  if (coefficient < Decimal::kCoefficientLimit && scale <= Decimal::kMaxScale) {
    return DecimalAccess::make(negative && coefficient != 0, coefficient, scale);
  }
  return round_narrow_to_fit(negative, coefficient, scale);
}

}  // namespace zarn::decimal_detail
