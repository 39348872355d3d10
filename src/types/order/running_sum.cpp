#include "types/order/running_sum.hpp"

#include <algorithm>

namespace zarn {
namespace {

// Whether `result` of adding or subtracting `a` and `b` kept every digit: it then has the larger of their scales.
bool kept_every_digit(const Result<Decimal>& result, Decimal a, Decimal b) {
  return result.ok() && result->scale() == std::max(a.scale(), b.scale());
}

}  // namespace

void RunningSum::add(Decimal item) {
  ++items_;
  ++items_at_scale_[item.scale()];
  if (!exact_) return;
  const Result<Decimal> sum = zarn::add(sum_, item);
  exact_ = !item.is_negative() && kept_every_digit(sum, sum_, item);
  if (exact_) sum_ = *sum;
}

void RunningSum::remove(Decimal item) {
  --items_;
  --items_at_scale_[item.scale()];
  if (items_ == 0) {
    *this = RunningSum();
    return;
  }
  if (!exact_) return;
  const Result<Decimal> sum = sub(sum_, item);
  exact_ = kept_every_digit(sum, sum_, item);
  if (exact_) sum_ = *sum;
}

std::optional<Decimal> RunningSum::total() const {
  if (!exact_) return std::nullopt;
  int scale = Decimal::kMaxScale;
  while (scale > 0 && items_at_scale_[scale] == 0) --scale;
  if (sum_.scale() == scale) return sum_;
  // Items that left may have raised the scale beyond that of those present; the digits past it are zeros.
  Decimal::Coefficient divisor = 1;
  for (int i = scale; i < sum_.scale(); ++i) divisor *= 10;
  const Result<Decimal> rescaled = Decimal::from_parts(false, sum_.coefficient() / divisor, scale);
  if (!rescaled.ok()) return std::nullopt;
  return *rescaled;
}

}  // namespace zarn
