/*
 * Orders decimals by sign first, then by magnitude, bringing the coefficient of smaller scale up
 * to the larger one: 1.5 against 1.50 compares 15 * 10 with 150 and comes out equal. Nothing is
 * rounded.
 */
#include "helpers/decimal/decimal.hpp"

#include "helpers/decimal/powers.hpp"
#include "helpers/decimal/uint192.hpp"

namespace zarn {
namespace {

using decimal_detail::kNarrowShift;
using decimal_detail::kPowersOfTen;
using decimal_detail::u128;
using decimal_detail::Uint192;

// |a| <=> |b| for a at a smaller scale than b.
std::strong_ordering compare_upscaled(u128 a, int gap, u128 b) {
  // A 96-bit coefficient times at most 10^9 stays below 2^126; larger gaps need the 192-bit
  // product.
  if (gap <= kNarrowShift) return a * kPowersOfTen[gap] <=> b;
  return Uint192::product(a, kPowersOfTen[gap]) <=> Uint192(b);
}

std::strong_ordering compare_magnitudes(Decimal a, Decimal b) {
  if (a.scale() == b.scale()) return a.coefficient() <=> b.coefficient();
  if (a.scale() < b.scale()) return compare_upscaled(a.coefficient(), b.scale() - a.scale(), b.coefficient());
  // The operands went in swapped, and 0 <=> turns the answer round again.
  return 0 <=> compare_upscaled(b.coefficient(), a.scale() - b.scale(), a.coefficient());
}

}  // namespace

std::strong_ordering operator<=>(Decimal a, Decimal b) {
  // Zero of either sign sorts with the positives.
  const bool a_negative = a.is_negative();
  if (a_negative != b.is_negative()) return a_negative ? std::strong_ordering::less : std::strong_ordering::greater;
  const auto magnitudes = compare_magnitudes(a, b);
  return a_negative ? 0 <=> magnitudes : magnitudes;
}

}  // namespace zarn
