#include "helpers/decimal/rounding.hpp"

#include <algorithm>

#include "helpers/decimal/decimal_errors.hpp"
#include "helpers/decimal/powers.hpp"

namespace zarn::decimal_detail {
namespace {

// A value with trailing digits removed: what is kept, the first removed digit and whether anything below that
// digit was non-zero — all that rounding to nearest needs.
struct Truncated {
  Uint192 kept;
  unsigned digit = 0;
  bool rest = false;

  void drop(int count) {
    if (count == 0) return;
    rest = rest || digit != 0;
    for (int left = count - 1; left > 0;) {
      const int chunk = std::min(left, kMaxDigitsPerWord);
      rest = kept.divide(static_cast<std::uint64_t>(kPowersOfTen[chunk])) != 0 || rest;
      left -= chunk;
    }
    digit = static_cast<unsigned>(kept.divide(10));
  }

  bool rounds_up() const {
    if (digit != 5) return digit > 5;
    return rest || (kept.low() & 1) != 0;
  }
};

}  // namespace

Result<Decimal> round_to_fit(bool negative, Uint192 coefficient, int scale, bool inexact) {
  int dropped = std::max({scale - Decimal::kMaxScale, inexact ? 1 : 0, 0});
  if (dropped > scale) return overflow_error();
  Truncated value{coefficient, 0, inexact};
  value.drop(dropped);
  while (!value.kept.below(Decimal::kCoefficientLimit)) {
    if (dropped == scale) return overflow_error();
    value.drop(1);
    ++dropped;
  }
  for (;;) {
    const u128 rounded = value.kept.low() + (value.rounds_up() ? 1 : 0);
    if (rounded < Decimal::kCoefficientLimit) {
      return DecimalAccess::make(negative && rounded != 0, rounded, scale - dropped);
    }
    if (dropped == scale) return overflow_error();
    value.drop(1);
    ++dropped;
  }
}

}  // namespace zarn::decimal_detail
