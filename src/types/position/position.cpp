#include "types/position/position.hpp"

namespace zarn {

// Alike digit for digit, scale and sign included, which the figures worked out from them carry. (A zero of either
// sign counts as different from the other, which only costs a recompute.)
bool PositionData::HeldBackInputs::operator==(const HeldBackInputs& other) const {
  const auto same = [](Decimal a, Decimal b) {
    return a.coefficient() == b.coefficient() && a.scale() == b.scale() && a.is_negative() == b.is_negative();
  };
  return same(long_total, other.long_total) && same(long_price, other.long_price) &&
         same(short_total, other.short_total) && same(short_price, other.short_price) &&
         order_changes == other.order_changes;
}

std::shared_ptr<PositionData> new_position(Codes code, Decimal lever) {
  auto position = std::make_shared<PositionData>();
  position->code = code;
  position->lever = lever;
  position->long_side = new_direction_position(code, Direction::Long);
  position->short_side = new_direction_position(code, Direction::Short);
  return position;
}

Result<Decimal> flush_pnl(PositionData& position, Decimal last_price) {
  // Without the position's lock, as the sides go without theirs: see the declaration.
  Decimal pnl;
  // Without a price there is nothing to value the sides at, so they keep their last figures.
  if (!last_price.is_zero()) {
    ZARN_TRY(const Decimal long_pnl, flush_pnl(*position.long_side, last_price));
    ZARN_TRY(const Decimal short_pnl, flush_pnl(*position.short_side, last_price));
    ZARN_TRY(pnl, add(long_pnl, short_pnl));
  }
  position.pnl = pnl;
  return pnl;
}

}  // namespace zarn
