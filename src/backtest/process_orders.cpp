#include "backtest/process_orders.hpp"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "backtest/settlement.hpp"
#include "context/flush.hpp"
#include "strategy/strategy.hpp"
#include "types/base/codes.hpp"
#include "types/base/record.hpp"
#include "types/market/symbol.hpp"
#include "types/order/order_map.hpp"

namespace zarn {
namespace {

// The records one call works with, taken once.
struct Exchange {
  std::shared_ptr<ContextData> context;
  std::shared_ptr<Strategy> strategy;
  std::shared_ptr<SymbolMap> symbols;
};

Exchange take_exchange(const BacktestData& backtest) {
  Exchange exchange;
  {
    std::shared_lock lock(backtest.mutex);
    exchange.context = backtest.context;
    exchange.strategy = backtest.strategy;
  }
  std::shared_lock lock(exchange.context->mutex);
  exchange.symbols = exchange.context->symbols;
  return exchange;
}

// An instrument while its orders are matched. Its price, fee rates and records stay as read for the whole pass:
// nothing the strategy can call changes them.
struct Instrument {
  Codes code{};
  Decimal last_price;
  Decimal taker;
  Decimal maker;
  std::shared_ptr<PositionData> position;
  std::shared_ptr<OrderMap> orders;
};

Instrument read_instrument(const SymbolData& symbol) {
  Instrument instrument;
  {
    std::shared_lock lock(symbol.mutex);
    instrument.code = symbol.code;
    instrument.last_price = symbol.last_price;
    instrument.taker = symbol.taker;
    instrument.maker = symbol.maker;
    instrument.position = symbol.position;
  }
  instrument.orders = read_field(*instrument.position, &PositionData::orders);
  return instrument;
}

bool is_empty(const OrderMap& orders) {
  std::shared_lock lock(orders.mutex);
  return orders.orders.size() == 0;
}

// The fields of an order that matching decides on, read under one lock.
struct Terms {
  Direction direction{};
  Side side{};
  OrderStatus status{};
  Decimal size;
  Decimal price;
};

Terms read_terms(const OrderData& order) {
  std::shared_lock lock(order.mutex);
  return {order.direction, order.side, order.status, order.size, order.price};
}

bool reaches(const Terms& terms, Decimal last_price) {
  return terms.side == Side::Buy ? last_price <= terms.price : last_price >= terms.price;
}

// An order the price has not reached rests; the strategy hears of it once, on the first pass that leaves it open.
Status rest(const Exchange& exchange, const std::shared_ptr<OrderData>& order, OrderStatus status) {
  if (status != OrderStatus::New) return Status::success();
  write_field(*order, &OrderData::status, OrderStatus::Pending);
  return on_order(*exchange.strategy, order);
}

// update_time is left alone: it keeps the moment the order was placed for the order's whole life.
void complete(OrderData& order, const Fill& fill, Decimal fee) {
  std::unique_lock lock(order.mutex);
  order.status = OrderStatus::Complete;
  order.deal_price = fill.price;
  order.deal_size = fill.size;
  order.deal_fee = fee;
  order.frozen_cash = Decimal();
  order.frozen_margin = Decimal();
}

Status match_order(const Exchange& exchange, const Instrument& instrument, const std::string& id) {
  std::shared_ptr<OrderData> order = find_order(*instrument.orders, id);
  if (!order) return Status::success();  // cancelled by a hook earlier in this pass
  const Terms terms = read_terms(*order);
  if (!reaches(terms, instrument.last_price)) return rest(exchange, order, terms.status);

  // Taker on the first pass that sees the order, maker once it has rested.
  const Decimal rate = terms.status == OrderStatus::New ? instrument.taker : instrument.maker;
  const Fill fill{instrument.code, terms.direction, terms.side, terms.size, instrument.last_price, rate};
  const std::shared_ptr<DirectionPositionData> side = read_field(
      *instrument.position, terms.direction == Direction::Long ? &PositionData::long_side : &PositionData::short_side);
  // Settled before the order changes, as it is the one step that can fail (a figure beyond Decimal): then the order
  // stays in its map as it was, and so does the account.
  ZARN_TRY(const Decimal fee, settle(fill, *side, *exchange.context));
  remove_order(*instrument.orders, id);
  complete(*order, fill, fee);
  ZARN_CHECK(flush(*exchange.context));

  ZARN_CHECK(on_order(*exchange.strategy, order));
  ZARN_CHECK(on_position(*exchange.strategy, side));
  return notify(*exchange.strategy, is_spot(instrument.code) ? Hook::Cash : Hook::Margin);
}

Status match_instrument(const Exchange& exchange, Codes code) {
  const Instrument instrument = read_instrument(*find_symbol(*exchange.symbols, code));
  if (instrument.last_price.is_zero()) return Status::success();  // no price yet to match against
  // Most instruments have no orders most minutes: they are done before the snapshot allocates.
  if (is_empty(*instrument.orders)) return Status::success();
  // The ids live when the instrument's turn comes. Orders a hook places for it meanwhile wait for the next call;
  // orders a hook places for an instrument later in the list are in that instrument's snapshot.
  for (const std::string& id : order_ids(*instrument.orders)) ZARN_CHECK(match_order(exchange, instrument, id));
  return Status::success();
}

}  // namespace

Status process_orders(const BacktestData& backtest, std::span<const Codes> codes) {
  const Exchange exchange = take_exchange(backtest);
  for (const Codes code : codes) ZARN_CHECK(match_instrument(exchange, code));
  return Status::success();
}

}  // namespace zarn
