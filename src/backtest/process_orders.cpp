#include "backtest/process_orders.hpp"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "backtest/fill.hpp"
#include "backtest/fill_check.hpp"
#include "backtest/order_event.hpp"
#include "context/flush.hpp"
#include "context/log.hpp"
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

// Whether the step's opening price may reach a waiting stop, from the fed double alone: most steps reach none.
bool stops_reachable(const InstrumentRecords& records) {
  const OrderMap& orders = *records.orders;
  if (orders.stops.empty()) return false;
  const double* open = records.symbol->fed_price.load(std::memory_order_acquire);
  return open == nullptr || may_trigger(orders, *open);
}

// The fields of an order that matching decides on, read under one lock.
struct Terms {
  Direction direction{};
  Side side{};
  OrderStatus status{};
  OrderKind kind{};
  bool has_limit = true;
  Decimal size;
  Decimal price;
};

Terms read_terms(const OrderData& order) {
  std::shared_lock lock(order.mutex);
  return {order.direction, order.side, order.status, order.kind, order.has_limit, order.size, order.price};
}

bool reaches(const Terms& terms, Decimal last_price) {
  if (!terms.has_limit) return true;
  return terms.side == Side::Buy ? last_price <= terms.price : last_price >= terms.price;
}

// A fill without a limit pays the last price moved against it by the slippage: a buy more, a sell less.
Result<Decimal> fill_price(const Exchange& exchange, const Terms& terms, Decimal last_price) {
  if (terms.has_limit || exchange.slippage.is_zero()) return last_price;
  ZARN_TRY(const Decimal slip, mul(last_price, exchange.slippage));
  return terms.side == Side::Buy ? add(last_price, slip) : sub(last_price, slip);
}

// An order the price has not reached rests; the strategy hears of it once, on the first pass that leaves it open.
Status rest(const Exchange& exchange, const std::shared_ptr<OrderData>& order, OrderStatus status) {
  if (status != OrderStatus::New) return Status::success();
  write_field(*order, &OrderData::status, OrderStatus::Pending);
  return announce_order(*exchange.context, *exchange.strategy, order);
}

// Takes `order` out of its map if it is the order filed there under its id: a stop that fills as it triggers has
// left the waiting stops already, and its id may since name another order.
void unfile(OrderMap& orders, const std::shared_ptr<OrderData>& order) {
  if (find_order(orders, order->id) == order) remove_order(orders, order->id);
}

// The live order linked with `order` that names it back, or null.
std::shared_ptr<OrderData> partner_of(const OrderMap& orders, const OrderData& order) {
  const std::optional<std::string> oco = read_field(order, &OrderData::oco);
  if (!oco) return nullptr;
  std::shared_ptr<OrderData> partner = find_order(orders, *oco);
  if (!partner || partner.get() == &order || read_field(*partner, &OrderData::oco) != order.id) return nullptr;
  return partner;
}

// The partner of an order that has ended is cancelled with it, before the account is refreshed.
void cancel_partner(OrderMap& orders, const std::shared_ptr<OrderData>& partner) {
  if (!partner) return;
  remove_order(orders, partner->id);
  write_field(*partner, &OrderData::status, OrderStatus::Cancel);
}

Status tell_partner(const Exchange& exchange, const std::shared_ptr<OrderData>& partner) {
  return partner ? announce_order(*exchange.context, *exchange.strategy, partner) : Status::success();
}

// An order the account cannot pay for as it would fill is cancelled, and its partner with it; a Warn line says
// why, and the strategy hears of both. No figure but the held-back ones moves.
Status cancel_unpaid(const Exchange& exchange, const InstrumentRecords& records, const std::shared_ptr<OrderData>& order,
                     const std::shared_ptr<OrderData>& partner, const std::string& why) {
  unfile(*records.orders, order);
  write_field(*order, &OrderData::status, OrderStatus::Cancel);
  cancel_partner(*records.orders, partner);
  ZARN_CHECK(flush(*exchange.context));
  log(*exchange.context, LogSource::Engine, LogLevel::Warn, why);
  ZARN_CHECK(announce_order(*exchange.context, *exchange.strategy, order));
  return tell_partner(exchange, partner);
}

Status fill(const Exchange& exchange, const Instrument& instrument, const std::shared_ptr<OrderData>& order,
            const Terms& terms) {
  const InstrumentRecords& records = instrument.records;
  // Taker on the first pass that sees the order, maker once it has rested.
  const Decimal rate = terms.status == OrderStatus::New ? instrument.taker : instrument.maker;
  ZARN_TRY(const Decimal price, fill_price(exchange, terms, instrument.last_price));
  const std::shared_ptr<OrderData> partner = partner_of(*records.orders, *order);
  Decimal size = terms.size;
  // A limit order was paid for when it was placed; the others are checked as they fill.
  if (terms.kind != OrderKind::Limit) {
    ZARN_TRY(const Payable paid, payable(*exchange.context, *records.position, *order, price, rate, partner.get()));
    if (paid.shortfall) return cancel_unpaid(exchange, records, order, partner, *paid.shortfall);
    size = paid.size;
  }
  const Fill fill{records.code, terms.direction, terms.side, size, price, rate};
  ZARN_TRY(const auto side, fill_order(records, *exchange.context, order, fill));
  unfile(*records.orders, order);
  cancel_partner(*records.orders, partner);
  ZARN_CHECK(flush(*exchange.context));
  ZARN_CHECK(announce_fill(*exchange.context, *exchange.strategy, order, side));
  return tell_partner(exchange, partner);
}

Status match_order(const Exchange& exchange, const Instrument& instrument, const std::shared_ptr<OrderData>& order) {
  // The id is fixed at creation. An order a hook cancelled earlier in this pass has left the map; one it placed
  // under the same id since is not the order of the snapshot, and waits for the next pass like any new order.
  if (find_order(*instrument.records.orders, order->id) != order) return Status::success();
  const Terms terms = read_terms(*order);
  if (!reaches(terms, instrument.last_price)) return rest(exchange, order, terms.status);
  return fill(exchange, instrument, order, terms);
}

// A stop the price reaches is matched at once: a stop-market, or a stop-limit the price is on the right side of,
// fills as taker; any other stop-limit rests as a limit from now on, checked as an order placed now.
Status trigger(const Exchange& exchange, const Instrument& instrument, const std::shared_ptr<OrderData>& stop) {
  const InstrumentRecords& records = instrument.records;
  // A hook may have cancelled or replaced it since the pass listed the stops the price reaches.
  if (!take_waiting_stop(*records.orders, stop)) return Status::success();
  {
    std::unique_lock lock(stop->mutex);
    stop->triggered = true;
    if (!stop->has_limit) stop->price = instrument.last_price;
  }
  const Terms terms = read_terms(*stop);
  if (reaches(terms, instrument.last_price)) return fill(exchange, instrument, stop, terms);

  const std::shared_ptr<OrderData> partner = partner_of(*records.orders, *stop);
  ZARN_TRY(const Payable paid,
           payable(*exchange.context, *records.position, *stop, terms.price, instrument.maker, partner.get()));
  if (paid.shortfall) return cancel_unpaid(exchange, records, stop, partner, *paid.shortfall);
  insert_order(*records.orders, stop);
  ZARN_CHECK(flush(*exchange.context));
  return rest(exchange, stop, terms.status);
}

Status match_instrument(const Exchange& exchange, const InstrumentRecords& records) {
  // Most instruments have no orders most minutes, and no stop near the price: they are done before anything else
  // is read or allocated.
  const bool triggers = stops_reachable(records);
  if (is_empty(*records.orders) && !triggers) return Status::success();
  const Instrument instrument = read_instrument(records);
  if (instrument.last_price.is_zero()) return Status::success();  // no price yet to match against
  // The orders and the reached stops live when the instrument's turn comes. Orders a hook places for it meanwhile
  // wait for the next call; orders a hook places for an instrument later in the list are in that instrument's
  // snapshot.
  const auto reached = triggers ? reached_stops(*records.orders, instrument.last_price)
                                : std::vector<std::shared_ptr<OrderData>>();
  if (!is_empty(*records.orders)) {
    for (const auto& order : live_orders(*records.orders)) ZARN_CHECK(match_order(exchange, instrument, order));
  }
  for (const auto& stop : reached) ZARN_CHECK(trigger(exchange, instrument, stop));
  return Status::success();
}

}  // namespace

Exchange open_exchange(const BacktestData& backtest, std::vector<InstrumentRecords> instruments) {
  std::shared_lock lock(backtest.mutex);
  return {backtest.context, backtest.strategy, std::move(instruments), backtest.slippage};
}

Status process_orders(const Exchange& exchange) {
  for (const InstrumentRecords& instrument : exchange.instruments) ZARN_CHECK(match_instrument(exchange, instrument));
  return Status::success();
}

}  // namespace zarn
