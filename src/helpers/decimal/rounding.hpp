#pragma once

#include "helpers/decimal/uint192.hpp"

namespace zarn::decimal_detail {

// The final step of every arithmetic operation: turns an exact result into a Decimal, dropping the fewest trailing
// digits that bring the scale to 28 or less and the coefficient below 2^96, rounded to nearest with ties to even.
// When the rounding carry itself overflows, one more digit is dropped (rounding again from the exact value).
// `inexact` says that the true value lies strictly between `coefficient` and the next integer, as with a division
// remainder; then at least one digit is dropped. A zero result is positive zero. Scale may be up to 56.
Result<Decimal> round_to_fit(bool negative, Uint192 coefficient, int scale, bool inexact = false);

// The same for a result held in 128 bits, without the wide work when it already fits.
inline Result<Decimal> round_to_fit(bool negative, u128 coefficient, int scale) {
  if (coefficient < Decimal::kCoefficientLimit && scale <= Decimal::kMaxScale) {
    return DecimalAccess::make(negative && coefficient != 0, coefficient, scale);
  }
  return round_to_fit(negative, Uint192(coefficient), scale);
}

}  // namespace zarn::decimal_detail
