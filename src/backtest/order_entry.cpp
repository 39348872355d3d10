/*
 * Places and cancels the orders of a backtest. Each call first gathers the records it works on,
 * then changes the instrument's order map, refreshes the account with flush and calls the order
 * hook last, so the hook runs after the refresh. A placement the account cannot carry returns
 * before the map is touched, with its reason in the result rather than as an Error. Filling is
 * left to process_orders, which matches what is in the map.
 */
#include "backtest/order_entry.hpp"

#include <string>

#include "context/flush.hpp"
#include "helpers/id/uuid7.hpp"
#include "types/base/codes.hpp"
#include "types/base/record.hpp"

namespace zarn {
namespace {

// Shared ownership keeps these records alive after the locks they were read under are released.
struct Handles {
  std::shared_ptr<ContextData> context;
  std::shared_ptr<Strategy> strategy;
  std::shared_ptr<PositionData> position;
  Time now;
};

Handles take_handles(const BacktestData& backtest, Codes code) {
  Handles handles;
  {
    std::shared_lock lock(backtest.mutex);
    handles.context = backtest.context;
    handles.strategy = backtest.strategy;
  }
  // The backtest's lock is already released here, so this function never holds it together with
  // the context's.
  std::shared_ptr<SymbolMap> symbols;
  {
    std::shared_lock lock(handles.context->mutex);
    symbols = handles.context->symbols;
    handles.now = handles.context->time;
  }
  // The context has checked that the instrument belongs to the run.
  const std::shared_ptr<SymbolData> symbol = find_symbol(*symbols, code);
  handles.position = read_field(*symbol, &SymbolData::position);
  return handles;
}

std::string describe(Codes code, const Decimal& size) {
  return "交易对: " + std::string(member_name(code)) + ", 数量: " + size.to_string();
}

// The open size of the live orders that reduce `direction`, from the map's running sum; the check mode also walks
// the orders and fails unless both agree in value and scale.
Result<Decimal> reducing_size(const OrderMap& orders, Direction direction) {
  ZARN_TRY(const Decimal kept, kept_open_size(orders, direction, false));
  if (flush_mode() != FlushMode::Checked) return kept;
  ZARN_TRY(const Decimal walked, get_reducing_size(orders, direction));
  // Comparing the texts as well covers the scale: 1.5 and 1.50 are one value written two ways.
  if (walked == kept && walked.to_string() == kept.to_string()) return kept;
  return Error("reducing open size differs from a walk over the orders: " + kept.to_string() +
               " != " + walked.to_string());
}

// The account check of a placement: the refusal text, or nothing when the account can carry the order.
Result<std::optional<std::string>> refusal(const Handles& handles, const OrderRequest& request) {
  const PositionData& position = *handles.position;
  if (opens(request.direction, request.side)) {
    // At price 100 and size 2 a spot buy needs 200 in cash; a swap at lever 10 needs 200 / 10 = 20
    // in margin. Having exactly the needed amount is enough.
    ZARN_TRY(Decimal needed, mul(request.price, request.size));
    if (is_spot(request.code)) {
      const Decimal available = read_field(*read_field(*handles.context, &ContextData::cash), &VolumeData::avail);
      if (available >= needed) return std::nullopt;
      return "资金不足. " + describe(request.code, request.size) + ", 可用资金: " + available.to_string() +
             ", 所需资金: " + needed.to_string();
    }
    ZARN_TRY(needed, div(needed, read_field(position, &PositionData::lever)));
    const Decimal available = read_field(*read_field(*handles.context, &ContextData::margin), &VolumeData::avail);
    if (available >= needed) return std::nullopt;
    return "保证金不足. " + describe(request.code, request.size) + ", 可用保证金: " + available.to_string() +
           ", 所需保证金: " + needed.to_string();
  }

  const auto side = read_field(position, request.direction == Direction::Long ? &PositionData::long_side
                                                                             : &PositionData::short_side);
  const Decimal held = read_field(*read_field(*side, &DirectionPositionData::size), &VolumeData::avail);
  // Live orders that already reduce this side have a claim on the holding. With 5 held and 3
  // reserved, 2 are left: an order for 2 passes, one for 3 is refused.
  ZARN_TRY(const Decimal reserved, reducing_size(*read_field(position, &PositionData::orders), request.direction));
  ZARN_TRY(const Decimal available, sub(held, reserved));
  if (available >= request.size) return std::nullopt;
  return "持仓不足. " + describe(request.code, request.size) + ", 可用持仓: " + available.to_string();
}

}  // namespace

Result<PlaceOrderResult> place_order(const BacktestData& backtest, OrderRequest request) {
  const Handles handles = take_handles(backtest, request.code);
  // The id is made before the checks, so a refused order uses one up.
  std::string id = request.id ? std::move(*request.id) : new_uuid7();

  // This has to come before the insertion, or a reducing order would be counted among the reserved
  // size and compete with itself.
  ZARN_TRY(std::optional<std::string> refused, refusal(handles, request));
  if (refused) return PlaceOrderResult{nullptr, false, std::move(refused)};

  // Until insert_order shares the order, no other code can reach it, so its fields are written
  // without its lock.
  auto order = std::make_shared<OrderData>();
  order->id = std::move(id);
  order->code = request.code;
  order->direction = request.direction;
  order->side = request.side;
  order->size = request.size;
  order->price = request.price;
  order->remark = std::move(request.remark);
  order->create_time = handles.now;
  order->update_time = handles.now;

  insert_order(*read_field(*handles.position, &PositionData::orders), order);
  // An error from here on is returned with the order still in its map; nothing is rolled back.
  ZARN_CHECK(flush(*handles.context));
  ZARN_CHECK(on_order(*handles.strategy, order));
  return PlaceOrderResult{std::move(order), true, std::nullopt};
}

Result<CancelOrderResult> cancel_order(const BacktestData& backtest, Codes code, const std::string& id) {
  const Handles handles = take_handles(backtest, code);
  const std::shared_ptr<OrderData> order = remove_order(*read_field(*handles.position, &PositionData::orders), id);
  // A filled order has left the map too, so cancelling it gets this same answer, as a result and
  // not an Error.
  if (!order) {
    return CancelOrderResult{false, "订单不存在. 交易对: " + std::string(member_name(code)) + ", 订单id: " + id};
  }
  // Written before the hook is called, so the strategy receives the order as cancelled.
  write_field(*order, &OrderData::status, OrderStatus::Cancel);
  ZARN_CHECK(flush(*handles.context));
  ZARN_CHECK(on_order(*handles.strategy, order));
  return CancelOrderResult{true, std::nullopt};
}

}  // namespace zarn
