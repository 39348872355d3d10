#include "backtest/fill.hpp"

#include <mutex>

#include "backtest/order_event.hpp"
#include "types/base/codes.hpp"
#include "types/base/record.hpp"

namespace zarn {
namespace {

// update_time is left alone: it keeps the moment the order was placed for the order's whole life. An order without
// a limit shows the price it filled at.
void complete(OrderData& order, const Fill& fill, Decimal fee) {
  std::unique_lock lock(order.mutex);
  order.status = OrderStatus::Complete;
  if (!order.has_limit) order.price = fill.price;
  order.deal_price = fill.price;
  order.deal_size = fill.size;
  order.deal_fee = fee;
  order.frozen_cash = Decimal();
  order.frozen_margin = Decimal();
}

}  // namespace

Result<std::shared_ptr<DirectionPositionData>> fill_order(const InstrumentRecords& records, const ContextData& context,
                                                          const std::shared_ptr<OrderData>& order, const Fill& fill) {
  std::shared_ptr<DirectionPositionData> side = read_field(
      *records.position, fill.direction == Direction::Long ? &PositionData::long_side : &PositionData::short_side);
  ZARN_TRY(const Decimal fee, settle(fill, *side, context));
  complete(*order, fill, fee);
  return side;
}

Status announce_fill(const ContextData& context, const Strategy& strategy, const std::shared_ptr<OrderData>& order,
                     const std::shared_ptr<DirectionPositionData>& side) {
  ZARN_CHECK(announce_order(context, strategy, order));
  ZARN_CHECK(on_position(strategy, side));
  return notify(strategy, is_spot(read_field(*order, &OrderData::code)) ? Hook::Cash : Hook::Margin);
}

}  // namespace zarn
