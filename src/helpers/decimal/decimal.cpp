/*
 * Holds the checked way to build a Decimal from parts and the test for fractional digits, which
 * avoids 128-bit division when the coefficient fits 64 bits.
 */
#include "helpers/decimal/decimal.hpp"

#include "helpers/decimal/decimal_access.hpp"
#include "helpers/decimal/decimal_errors.hpp"
#include "helpers/decimal/powers.hpp"

namespace zarn {

using decimal_detail::DecimalAccess;
using decimal_detail::kMaxDigitsPerWord;
using decimal_detail::kPowersOfTen;

Result<Decimal> Decimal::from_parts(bool negative, Coefficient coefficient, int scale) {
  if (coefficient >= kCoefficientLimit) return decimal_detail::coefficient_overflow_error();
  if (scale > kMaxScale) return decimal_detail::scale_overflow_error();
  if (scale < 0) return Error("Decimal scale cannot be negative");
  return DecimalAccess::make(negative, coefficient, scale);
}

bool Decimal::has_fraction() const {
  if (hi_ == 0) {
    // Past 19 places the power of ten exceeds any 64-bit coefficient, which then is all fraction.
    if (scale_ > kMaxDigitsPerWord) return lo_ != 0;
    // The cast loses nothing, as 10^19 still fits 64 bits. 2.50 gives 250 % 100 = 50, a fraction;
    // 2.00 gives 0.
    return lo_ % static_cast<std::uint64_t>(kPowersOfTen[scale_]) != 0;
  }
  return coefficient() % kPowersOfTen[scale_] != 0;
}

}  // namespace zarn
