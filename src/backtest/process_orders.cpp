#include "backtest/process_orders.hpp"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "backtest/fill.hpp"
#include "context/flush.hpp"
#include "strategy/strategy.hpp"
#include "types/base/codes.hpp"
#include "types/base/record.hpp"
#include "types/market/symbol.hpp"
#include "types/order/order_map.hpp"

namespace zarn {
namespace {

// An instrument while its orders are matched. Its price and fee rates stay as read for the whole pass: nothing the
// strategy can call changes them.
struct Instrument {
  const InstrumentRecords& records;
  Decimal last_price;
  Decimal taker;
  Decimal maker;
};

Instrument read_instrument(const InstrumentRecords& records) {
  const Decimal price = last_price(*records.symbol);
  std::shared_lock lock(records.symbol->mutex);
  return {records, price, records.symbol->taker, records.symbol->maker};
}

// Read without the lock: matching runs on the thread that holds the interpreter lock, as does everything that
// changes the map, so the count is never read half-way through a change.
bool is_empty(const OrderMap& orders) { return orders.orders.size() == 0; }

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

Status match_order(const Exchange& exchange, const Instrument& instrument, const std::shared_ptr<OrderData>& order) {
  const InstrumentRecords& records = instrument.records;
  // The id is fixed at creation. An order a hook cancelled earlier in this pass has left the map; one it placed
  // under the same id since is not the order of the snapshot, and waits for the next pass like any new order.
  const std::string& id = order->id;
  if (find_order(*records.orders, id) != order) return Status::success();
  const Terms terms = read_terms(*order);
  if (!reaches(terms, instrument.last_price)) return rest(exchange, order, terms.status);

  // Taker on the first pass that sees the order, maker once it has rested.
  const Decimal rate = terms.status == OrderStatus::New ? instrument.taker : instrument.maker;
  const Fill fill{records.code, terms.direction, terms.side, terms.size, instrument.last_price, rate};
  ZARN_TRY(const auto side, fill_order(records, *exchange.context, order, fill, Filed::InMap));
  ZARN_CHECK(flush(*exchange.context));
  return announce_fill(*exchange.strategy, order, side);
}

Status match_instrument(const Exchange& exchange, const InstrumentRecords& records) {
  // Most instruments have no orders most minutes: they are done before anything else is read or allocated.
  if (is_empty(*records.orders)) return Status::success();
  const Instrument instrument = read_instrument(records);
  if (instrument.last_price.is_zero()) return Status::success();  // no price yet to match against
  // The orders live when the instrument's turn comes. Orders a hook places for it meanwhile wait for the next call;
  // orders a hook places for an instrument later in the list are in that instrument's snapshot.
  for (const auto& order : live_orders(*records.orders)) ZARN_CHECK(match_order(exchange, instrument, order));
  return Status::success();
}

}  // namespace

Exchange open_exchange(const BacktestData& backtest, std::vector<InstrumentRecords> instruments) {
  std::shared_lock lock(backtest.mutex);
  return {backtest.context, backtest.strategy, std::move(instruments)};
}

Status process_orders(const Exchange& exchange) {
  for (const InstrumentRecords& instrument : exchange.instruments) ZARN_CHECK(match_instrument(exchange, instrument));
  return Status::success();
}

}  // namespace zarn
