#include "helpers/exact/spot_costs.hpp"

namespace zarn {
namespace {

// numerator / denominator rounded half to even, for denominator > 0, as Python's floor division and remainder
// make it.
i128 half_even(i128 numerator, i128 denominator) {
  i128 quotient = numerator / denominator;
  i128 remainder = numerator % denominator;
  if (remainder < 0) {  // C++ truncates toward zero; floor instead
    --quotient;
    remainder += denominator;
  }
  const i128 twice = 2 * remainder;  // remainder < denominator < 2^126 after the caller's checks
  const bool up = twice > denominator || (twice == denominator && (quotient & 1));
  return quotient + (up ? 1 : 0);
}

constexpr i128 kQuarter = i128{1} << 125;  // bounds that keep the doubled remainder inside 128 bits

bool within(i128 value) { return value < kQuarter && value > -kQuarter; }

}  // namespace

std::optional<SpotCosts> spot_costs(std::span<const SpotFill> fills, i128 held_unit, i128 size_unit) {
  SpotCosts found;
  found.realised.reserve(fills.size());
  found.costs.reserve(fills.size());
  i128 carried = 0;
  for (const SpotFill& fill : fills) {
    i128 realised = 0;
    if (fill.buys) {
      if (__builtin_add_overflow(carried, fill.paid, &carried)) return std::nullopt;
    } else {
      i128 share = carried;
      if (fill.after != 0) {
        i128 numerator, by_held, denominator;
        if (__builtin_mul_overflow(carried, fill.units, &by_held) ||
            __builtin_mul_overflow(by_held, held_unit, &numerator) ||
            __builtin_mul_overflow(fill.before, size_unit, &denominator) || denominator <= 0 ||
            !within(denominator)) {
          return std::nullopt;
        }
        share = half_even(numerator, denominator);
      }
      if (__builtin_sub_overflow(carried, share, &carried) ||
          __builtin_sub_overflow(fill.proceeds, share, &realised)) {
        return std::nullopt;
      }
    }
    found.realised.push_back(realised);
    found.costs.push_back(carried);
  }
  return found;
}

}  // namespace zarn
