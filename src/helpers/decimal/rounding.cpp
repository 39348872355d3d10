#include "helpers/decimal/rounding.hpp"

namespace zarn::decimal_detail {

Result<Decimal> round_narrow_to_fit(bool negative, u128 coefficient, int scale) {
  // As for a wide coefficient; the part above 96 bits is below 2^32 and at least one digit goes, since the value
  // does not fit as it is.
  const int dropped = std::max(scale - Decimal::kMaxScale, decimal_digits(static_cast<std::uint32_t>(coefficient >> 96)));
  if (dropped > scale) return overflow_error();
  return round_divided(negative, divide_by_power_of_ten(coefficient, dropped), dropped, scale, false);
}

}  // namespace zarn::decimal_detail
