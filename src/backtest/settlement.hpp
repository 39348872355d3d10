#pragma once

#include "context/context_data.hpp"
#include "helpers/decimal/decimal.hpp"
#include "helpers/error/result.hpp"
#include "types/base/enums.hpp"
#include "types/position/direction_position.hpp"

namespace zarn {

// One fill as settlement sees it: the order's instrument, direction, side and size, the price it fills at (the
// instrument's last price) and the fee rate it pays (taker or maker).
struct Fill {
  Codes code{};
  Direction direction{};
  Side side{};
  Decimal size;
  Decimal price;
  Decimal rate;
};

// Moves a fill into the account: the size.total and price of the side it acts on, and cash.total for a spot pair
// or margin.total for a swap. Returns the fee, the order's deal_fee: in base units for a spot buy, in the quote
// currency otherwise. A figure beyond the range of Decimal is an error, and then nothing has changed.
Result<Decimal> settle(const Fill& fill, DirectionPositionData& side, const ContextData& context);

}  // namespace zarn
