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
  if (a_negative == b_negative) return round_to_fit(a_negative, a + b, scale);
  if (a < b) return round_to_fit(b_negative, b - a, scale);
  return round_to_fit(a_negative, a - b, scale);
}

}  // namespace

Result<Decimal> add(Decimal a, Decimal b) {
  // Align the operand with fewer places to the other's scale.
  const Decimal& fewer = a.scale() <= b.scale() ? a : b;
  const Decimal& more = a.scale() <= b.scale() ? b : a;
  const int gap = more.scale() - fewer.scale();
  if (gap <= kNarrowShift) {
    return add_aligned(fewer.is_negative(), fewer.coefficient() * kPowersOfTen[gap], more.is_negative(),
                       more.coefficient(), more.scale());
  }
  return add_aligned(fewer.is_negative(), Uint192::product(fewer.coefficient(), kPowersOfTen[gap]),
                     more.is_negative(), Uint192(more.coefficient()), more.scale());
}

Result<Decimal> sub(Decimal a, Decimal b) { return add(a, b.negate()); }

Result<Decimal> mul(Decimal a, Decimal b) {
  const bool negative = a.is_negative() != b.is_negative();
  const int scale = a.scale() + b.scale();
  const u128 x = a.coefficient(), y = b.coefficient();
  if ((x >> 64) == 0 && (y >> 64) == 0) return round_to_fit(negative, x * y, scale);
  return round_to_fit(negative, Uint192::product(x, y), scale);
}

}  // namespace zarn
