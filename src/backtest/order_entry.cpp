#include "backtest/order_entry.hpp"

#include <string>

#include "backtest/account_check.hpp"
#include "backtest/order_event.hpp"
#include "context/flush.hpp"
#include "helpers/id/uuid7.hpp"
#include "types/base/codes.hpp"
#include "types/base/record.hpp"

namespace zarn {
namespace {

struct Handles {
  std::shared_ptr<ContextData> context;
  std::shared_ptr<Strategy> strategy;
  std::shared_ptr<SymbolData> symbol;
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
  std::shared_ptr<SymbolMap> symbols;
  {
    std::shared_lock lock(handles.context->mutex);
    symbols = handles.context->symbols;
    handles.now = handles.context->time;
  }
  // The context has checked that the instrument belongs to the run.
  handles.symbol = find_symbol(*symbols, code);
  handles.position = read_field(*handles.symbol, &SymbolData::position);
  return handles;
}

// A stop's partner must be another live order of the instrument, one that no other order is linked with.
std::optional<Refusal> partner_refusal(const OrderMap& orders, Codes code, const std::string& id,
                                       const std::string& partner_id) {
  const std::string names = "交易对: " + std::string(member_name(code)) + ", 订单id: " + partner_id;
  if (partner_id == id) return Refusal{RefusalReason::Link, "订单不能关联自身. " + names};
  const std::shared_ptr<OrderData> partner = find_order(orders, partner_id);
  if (!partner) return Refusal{RefusalReason::Link, "订单不存在. " + names};
  // A link left behind by a partner that has gone (a user cancel ends one side only) no longer counts.
  if (const std::optional<std::string> linked = read_field(*partner, &OrderData::oco)) {
    const std::shared_ptr<OrderData> other = find_order(orders, *linked);
    if (other && read_field(*other, &OrderData::oco) == partner_id) {
      return Refusal{RefusalReason::Link, "订单已关联其他订单. " + names};
    }
  }
  return std::nullopt;
}

// The account check of a placement: the refusal, or nothing. A limit order is valued at its limit, a market
// order at the instrument's last price; a stop asks nothing until it triggers, when it is checked as placed then.
Result<std::optional<Refusal>> refusal(const Handles& handles, const OrderRequest& request, const std::string& id,
                                       Decimal price) {
  if (request.kind == OrderKind::Stop) {
    if (!request.oco) return std::nullopt;
    return partner_refusal(*read_field(*handles.position, &PositionData::orders), request.code, id, *request.oco);
  }
  return entry_refusal(*handles.context, *handles.position,
                       {request.code, request.direction, request.side, request.size, price});
}

}  // namespace

Result<PlaceOrderResult> place_order(const BacktestData& backtest, OrderRequest request) {
  const Handles handles = take_handles(backtest, request.code);
  // The id is made before the checks, so a refused order uses one up.
  std::string id = request.id ? std::move(*request.id) : new_uuid7();
  // What the order is valued at until it fills: a market order holds back at the last price, and shows the price
  // it fills at once it has; a stop-market takes the opening price that triggers it.
  const Decimal price = request.price ? *request.price
                        : request.kind == OrderKind::Market ? last_price(*handles.symbol)
                                                            : Decimal();

  ZARN_TRY(std::optional<Refusal> refused, refusal(handles, request, id, price));
  if (refused) {
    {
      std::unique_lock lock(handles.context->mutex);
      handles.context->refusals.count(request.code, *refused, handles.now);
    }
    return PlaceOrderResult{nullptr, false, std::move(refused->message)};
  }

  auto order = std::make_shared<OrderData>();
  order->id = std::move(id);
  order->code = request.code;
  order->direction = request.direction;
  order->side = request.side;
  order->size = request.size;
  order->price = price;
  order->remark = std::move(request.remark);
  order->create_time = handles.now;
  order->update_time = handles.now;
  order->kind = request.kind;
  order->has_limit = request.price.has_value();
  order->trigger = request.trigger;
  order->oco = request.oco;

  const std::shared_ptr<OrderMap> orders = read_field(*handles.position, &PositionData::orders);
  if (request.kind == OrderKind::Stop) {
    if (order->oco) write_field(*find_order(*orders, *order->oco), &OrderData::oco, std::optional(order->id));
    file_stop(*orders, order);
  } else {
    insert_order(*orders, order);
  }
  ZARN_CHECK(flush(*handles.context));
  ZARN_CHECK(announce_order(*handles.context, *handles.strategy, order));
  return PlaceOrderResult{std::move(order), true, std::nullopt};
}

Result<CancelOrderResult> cancel_order(const BacktestData& backtest, Codes code, const std::string& id) {
  const Handles handles = take_handles(backtest, code);
  const std::shared_ptr<OrderData> order = remove_order(*read_field(*handles.position, &PositionData::orders), id);
  if (!order) {
    return CancelOrderResult{false, "订单不存在. 交易对: " + std::string(member_name(code)) + ", 订单id: " + id};
  }
  write_field(*order, &OrderData::status, OrderStatus::Cancel);
  ZARN_CHECK(flush(*handles.context));
  ZARN_CHECK(announce_order(*handles.context, *handles.strategy, order));
  return CancelOrderResult{true, std::nullopt};
}

}  // namespace zarn
