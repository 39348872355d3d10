#include <utility>

#include "helpers/decimal/decimal.hpp"
#include "helpers/decimal/powers.hpp"
#include "helpers/decimal/rounding.hpp"

namespace zarn {
namespace {

using decimal_detail::kNarrowShift;
using decimal_detail::kPowersOfTen;
using decimal_detail::round_to_fit;
using decimal_detail::u128;
using decimal_detail::Uint192;

// Signed addition of two magnitudes at the same scale.
template <class Magnitude>
Result<Decimal> add_aligned(bool a_negative, Magnitude a, bool b_negative, Magnitude b, int scale) {
  // Unlike signs subtract the smaller magnitude from the larger, whose sign the result takes. One call of the
  // rounding, which is inline, keeps one copy of it.
  if (a_negative != b_negative && a < b) {
    std::swap(a, b);
    std::swap(a_negative, b_negative);
  }
  return round_to_fit(a_negative, a_negative == b_negative ? a + b : a - b, scale);
}

// The operations on coefficients wider than 128 bits, out of line so that the narrow paths, the common ones, need
// none of the registers that 192-bit work and its rounding take.
[[gnu::noinline]] Result<Decimal> add_wide(Decimal a, Decimal b, int gap) {
  return add_aligned(a.is_negative(), Uint192::product(a.coefficient(), kPowersOfTen[gap]), b.is_negative(),
                     Uint192(b.coefficient()), b.scale());
}

[[gnu::noinline]] Result<Decimal> mul_wide(bool negative, u128 x, u128 y, int scale) {
  return round_to_fit(negative, Uint192::product(x, y), scale);
}

}  // namespace

Result<Decimal> add(Decimal a, Decimal b) {
  if (a.scale() > b.scale()) std::swap(a, b);
  const int gap = b.scale() - a.scale();
  if (gap <= kNarrowShift) {
    return add_aligned(a.is_negative(), a.coefficient() * kPowersOfTen[gap], b.is_negative(), b.coefficient(),
                       b.scale());
  }
  return add_wide(a, b, gap);
}

Result<Decimal> sub(Decimal a, Decimal b) { return add(a, b.negate()); }

Result<Decimal> mul(Decimal a, Decimal b) {
  const bool negative = a.is_negative() != b.is_negative();
  const int scale = a.scale() + b.scale();
  const u128 x = a.coefficient(), y = b.coefficient();
  if ((x >> 64) == 0 && (y >> 64) == 0) return round_to_fit(negative, x * y, scale);
  return mul_wide(negative, x, y, scale);
}

}  // namespace zarn
