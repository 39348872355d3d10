#include "types/position/direction_position.hpp"

#include <mutex>

#include "types/base/codes.hpp"

namespace zarn {

std::shared_ptr<DirectionPositionData> new_direction_position(Codes code, Direction direction) {
  auto side = std::make_shared<DirectionPositionData>();
  side->code = code;
  side->direction = direction;
  return side;
}

namespace {

Decimal held_total(const VolumeData& size) {
  std::shared_lock lock(size.mutex);
  return size.total;
}

// (last_price - price) * s * total with s = +1 for long and -1 for short, in that order.
Result<Decimal> unrealised_pnl(Direction direction, Decimal last_price, Decimal price, Decimal total) {
  ZARN_TRY(const Decimal difference, sub(last_price, price));
  // Multiplying by -1 is exact: it flips the sign and keeps the scale.
  const Decimal signed_difference = direction == Direction::Long ? difference : difference.negate();
  return mul(signed_difference, total);
}

}  // namespace

Result<Decimal> flush_pnl(DirectionPositionData& side, Decimal last_price) {
  // Without the side's and its size's locks, which cost near what the valuation does: see the declaration.
  const Decimal total = side.size->total;
  Decimal pnl;
  if (!last_price.is_zero() && !total.is_zero()) {
    ZARN_TRY(pnl, unrealised_pnl(side.direction, last_price, side.price, total));
  }
  side.pnl = pnl;
  return pnl;
}

Result<Decimal> flush_frozen_margin(DirectionPositionData& side, Decimal lever) {
  std::unique_lock lock(side.mutex);
  const Decimal total = held_total(*side.size);
  Decimal margin;
  if (is_swap(side.code) && !total.is_zero()) {
    ZARN_TRY(const Decimal value, mul(side.price, total));
    ZARN_TRY(margin, div(value, lever));
  }
  side.frozen_margin = margin;
  return margin;
}

}  // namespace zarn
