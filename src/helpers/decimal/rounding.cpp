/*
 * Gives narrow rounding its out-of-line body.
 */
#include "helpers/decimal/rounding.hpp"

namespace zarn::decimal_detail {

Result<Decimal> round_narrow_to_fit(bool negative, u128 coefficient, int scale) {
  // The result must not already fit: dropping zero digits has no table entry.
  return round_narrow(negative, coefficient, scale);
}

}  // namespace zarn::decimal_detail
