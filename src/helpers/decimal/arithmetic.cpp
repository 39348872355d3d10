#include <array>
#include <utility>

#include "helpers/decimal/decimal.hpp"
#include "helpers/decimal/powers.hpp"
#include "helpers/decimal/rounding.hpp"

namespace zarn {
namespace {

using decimal_detail::DecimalAccess;
using decimal_detail::kPowersOfTen;
using decimal_detail::round_narrow;
using decimal_detail::round_narrow_to_fit;
using decimal_detail::round_product_to_fit;
using decimal_detail::round_to_fit;
using decimal_detail::u128;
using decimal_detail::Uint192;

// For each gap of scales, the largest coefficient that the gap's power of ten keeps below 2^127: aligned, it and
// any other coefficient add or subtract within 128 bits. Below a gap of 10 that is every coefficient.
constexpr auto kNarrowAlignLimits = [] {
  std::array<u128, Decimal::kMaxScale + 1> limits{};
  for (std::size_t gap = 0; gap < limits.size(); ++gap) limits[gap] = ((u128{1} << 127) - 1) / kPowersOfTen[gap];
  return limits;
}();

// A signed magnitude.
template <class Magnitude>
struct Signed {
  bool negative;
  Magnitude magnitude;
};

// Signed addition of two magnitudes at the same scale. Unlike signs subtract the smaller magnitude from the larger,
// whose sign the result takes. A zero operand changes neither, and a zero result is made positive by the rounding,
// so the stored signs serve, negative zeros included.
template <class Magnitude>
Signed<Magnitude> add_aligned(bool a_negative, const Magnitude& a, bool b_negative, const Magnitude& b) {
  if (a_negative == b_negative) return {a_negative, a + b};
  if (a < b) return {b_negative, b - a};
  return {a_negative, a - b};
}

// Kept out of line and, with GCC, out of its interprocedural optimisation too; clang has no such attribute.
#if defined(__clang__)
#define ZARN_OUT_OF_LINE [[gnu::noinline]]
#else
#define ZARN_OUT_OF_LINE [[gnu::noipa]]
#endif

// Coefficients that outgrow 128 bits once aligned, out of line so that the narrow path, the common one, needs none
// of the registers that 192-bit work and its rounding take.
ZARN_OUT_OF_LINE Result<Decimal> add_wide(Decimal a, Decimal b, int gap) {
  const auto sum = add_aligned(DecimalAccess::sign_bit(a), Uint192::product(a.coefficient(), kPowersOfTen[gap]),
                               DecimalAccess::sign_bit(b), Uint192(b.coefficient()));
  return round_to_fit(sum.negative, sum.magnitude, b.scale());
}

// Takes the operands themselves, which arrive in registers, and rounds within, a 128-bit product through the
// rounder of its count of dropped digits.
ZARN_OUT_OF_LINE Result<Decimal> mul_wide(Decimal a, Decimal b) {
  const bool negative = DecimalAccess::sign_bit(a) != DecimalAccess::sign_bit(b);
  const int scale = a.scale() + b.scale();
  const Uint192 product = Uint192::product(a.coefficient(), b.coefficient());
  // A wider factor often still gives a product within 128 bits, which rounds without 192-bit work.
  if (product.fits_128_bits()) {
    const u128 narrow = product.low();
    if (narrow < Decimal::kCoefficientLimit && scale <= Decimal::kMaxScale) {
      return DecimalAccess::make(negative && narrow != 0, narrow, scale);
    }
    return round_narrow(negative, narrow, scale);
  }
  return round_product_to_fit(negative, product, scale);
}

}  // namespace

Result<Decimal> decimal_detail::add_aligning(Decimal a, Decimal b) {
  if (a.scale() > b.scale()) std::swap(a, b);
  const int gap = b.scale() - a.scale();
  if (a.coefficient() > kNarrowAlignLimits[gap]) return add_wide(a, b, gap);
  const auto sum = add_aligned(DecimalAccess::sign_bit(a), a.coefficient() * kPowersOfTen[gap],
                               DecimalAccess::sign_bit(b), b.coefficient());
  // The scale is at most 28 already; only the coefficient may not fit.
  if (sum.magnitude < Decimal::kCoefficientLimit) {
    return DecimalAccess::make(sum.negative && sum.magnitude != 0, sum.magnitude, b.scale());
  }
  return round_narrow_to_fit(sum.negative, sum.magnitude, b.scale());
}

// The stored sign flipped, without the test for zero that negate() makes: add takes zeros of either sign alike.
Result<Decimal> sub(Decimal a, Decimal b) {
  return add(a, DecimalAccess::make(!DecimalAccess::sign_bit(b), b.coefficient(), b.scale()));
}

Result<Decimal> mul(Decimal a, Decimal b) {
  // A zero product comes out positive whatever the signs.
  const bool negative = DecimalAccess::sign_bit(a) != DecimalAccess::sign_bit(b);
  const int scale = a.scale() + b.scale();
  const u128 x = a.coefficient(), y = b.coefficient();
  if ((x >> 64) == 0 && (y >> 64) == 0) return round_to_fit(negative, x * y, scale);
  return mul_wide(a, b);
}

}  // namespace zarn
