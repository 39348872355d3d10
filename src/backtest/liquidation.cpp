/*
 * Weighs the swap account against its maintenance margin and, when it falls short, closes it out.
 * Liquidation::open builds the list of swaps and their rates once; check_account works from that
 * list, trying the cheap double estimate before adding up exact Decimals. Only a failed exact
 * comparison reaches liquidate, which first changes the state (orders cancelled, sides filled,
 * shortfall absorbed, context flushed) and then writes the log line and calls the hooks. Cancelled
 * orders and closing fills are collected on the way for those later stages.
 */
#include "backtest/liquidation.hpp"

#include <memory>
#include <string>

#include "backtest/fill.hpp"
#include "backtest/order_event.hpp"
#include "context/flush.hpp"
#include "context/log.hpp"
#include "helpers/id/uuid7.hpp"
#include "types/base/codes.hpp"
#include "types/base/record.hpp"
#include "types/order/order_map.hpp"

namespace zarn {
namespace {

// The size a side holds, read without its locks, as the estimate reads it.
bool holds(const DirectionPositionData& side) { return !side.size->total.is_zero(); }

// The account against its maintenance margin, at the step's prices.
struct Standing {
  Decimal value;
  Decimal maintenance;
};

// A flat side needs no margin. Otherwise size times price times rate: 2 held at 100 with a rate of
// 0.005 gives a notional of 200 and a maintenance of 1.
Result<Decimal> maintenance_of(const DirectionPositionData& side, Decimal price, Decimal rate) {
  if (!holds(side)) return Decimal();
  ZARN_TRY(const Decimal notional, mul(read_field(*side.size, &VolumeData::total), price));
  return mul(notional, rate);
}

// One closing fill, kept for the hooks that follow once every side is closed.
struct Closed {
  std::shared_ptr<OrderData> order;
  std::shared_ptr<DirectionPositionData> side;
};

std::shared_ptr<OrderData> closing_order(Codes code, Direction direction, Decimal size, Decimal price, Time now) {
  auto order = std::make_shared<OrderData>();
  order->id = new_uuid7();
  order->code = code;
  order->direction = direction;
  // Closing reverses the position: a long is sold, a short bought back.
  order->side = direction == Direction::Long ? Side::Sell : Side::Buy;
  order->size = size;
  order->price = price;
  order->create_time = now;
  order->update_time = now;
  order->kind = OrderKind::Market;
  order->has_limit = false;
  order->liquidation = true;
  return order;
}

// Reads the deal figures, which closing_order leaves unset, so it has to run after fill_order. One
// shared lock covers them all, so they belong to the same state of the order.
std::string describe_fill(const OrderData& order) {
  std::shared_lock lock(order.mutex);
  return "[交易对: " + std::string(member_name(order.code)) + ", 方向: " + std::string(member_name(order.direction)) +
         ", 数量: " + order.deal_size.to_string() + ", 价格: " + order.deal_price.to_string() +
         ", 手续费: " + order.deal_fee.to_string() + "]";
}

// margin.total below 0 becomes 0; the difference is the shortfall, added to the context's.
Result<Decimal> absorb_shortfall(ContextData& context) {
  VolumeData& margin = *read_field(context, &ContextData::margin);
  const Decimal total = read_field(margin, &VolumeData::total);
  if (!total.is_negative()) return Decimal();
  const Decimal shortfall = total.negate();
  // The sum is made before either write, so a failed addition leaves both figures as they were.
  // With a total of -30 and an earlier shortfall of 10, margin becomes 0, the context's shortfall
  // 40, and 30 is returned.
  ZARN_TRY(const Decimal sum, add(read_field(context, &ContextData::shortfall), shortfall));
  write_field(margin, &VolumeData::total, Decimal());
  write_field(context, &ContextData::shortfall, sum);
  return shortfall;
}

}  // namespace

Result<Liquidation> Liquidation::open(const BacktestData& backtest, const Exchange& exchange) {
  std::vector<MarginedSwap> swaps;
  std::vector<std::pair<Codes, Decimal>> overrides;
  {
    std::shared_lock lock(backtest.mutex);
    // The null margin is never read: check returns on an empty swap list before reaching
    // check_account.
    if (!backtest.liquidation) return Liquidation({}, nullptr);
    overrides = backtest.maintenance;
  }
  for (const InstrumentRecords& records : exchange.instruments) {
    if (!is_swap(records.code)) continue;
    // A max_lever of 50 gives 1 / 100, a rate of 0.01. Should overrides name the same code twice,
    // the last one wins.
    ZARN_TRY(Decimal rate, div(Decimal::from_int(1), Decimal::from_int(2 * int64_t{row(records.code).max_lever})));
    for (const auto& [code, override_rate] : overrides) {
      if (code == records.code) rate = override_rate;
    }
    DirectionPositionData* long_side = read_field(*records.position, &PositionData::long_side).get();
    DirectionPositionData* short_side = read_field(*records.position, &PositionData::short_side).get();
    // These are raw pointers, so the exchange's instruments must stay in place, and each position
    // must keep its side objects, while the Liquidation is in use. Long comes first because
    // estimate takes index 0 as the long side.
    MarginedSwap swap{&records, {long_side, short_side}, {long_side->size.get(), short_side->size.get()}, rate,
                      Approximated().of(rate), {}, {}};
    swaps.push_back(swap);
  }
  return Liquidation(std::move(swaps), read_field(*exchange.context, &ContextData::margin).get());
}

Status Liquidation::check_account(const Exchange& exchange) {
  switch (estimate(swaps_, margin_->total, approximate_margin_)) {
    case Estimate::NothingHeld:
    case Estimate::ClearlyAbove:
      return Status::success();
    case Estimate::Undecided:
      break;
  }
  Standing standing{read_field(*margin_, &VolumeData::total), Decimal()};
  for (const MarginedSwap& swap : swaps_) {
    if (!holds(*swap.sides[0]) && !holds(*swap.sides[1])) continue;
    const Decimal price = last_price(*swap.records->symbol);
    for (const DirectionPositionData* side : swap.sides) {
      ZARN_TRY(const Decimal maintenance, maintenance_of(*side, price, swap.rate));
      ZARN_TRY(standing.maintenance, add(standing.maintenance, maintenance));
      // The stored pnl is added as it stands, not recomputed from price, so the account must
      // already be refreshed for this step.
      ZARN_TRY(standing.value, add(standing.value, read_field(*side, &DirectionPositionData::pnl)));
    }
  }
  // Equality still passes: a value of 100 against a maintenance of 100 is left alone, 99 is
  // liquidated.
  if (standing.value >= standing.maintenance) return Status::success();
  return liquidate(exchange, standing.value, standing.maintenance);
}

Status Liquidation::liquidate(const Exchange& exchange, Decimal value, Decimal maintenance) {
  ContextData& context = *exchange.context;
  // The live swap orders go first, waiting stops included. The strategy hears of them, as of the closing fills,
  // only once the account stands as the liquidation leaves it: a hook run in between would see positions about to
  // close, and could file orders against them (a reducing limit) that would outlive them and sell what is not held.
  std::vector<std::shared_ptr<OrderData>> cancelled;
  for (const MarginedSwap& swap : swaps_) {
    OrderMap& orders = *swap.records->orders;
    for (const auto& order : filed_orders(orders)) {
      remove_order(orders, order->id);
      write_field(*order, &OrderData::status, OrderStatus::Cancel);
      // Shared ownership keeps the order alive for its hook now that the map has let go of it.
      cancelled.push_back(order);
    }
  }

  // Then every side is closed at the step's price as a taker fill, and the shortfall absorbed.
  const Time now = read_field(context, &ContextData::time);
  std::vector<Closed> closed;
  for (const MarginedSwap& swap : swaps_) {
    const InstrumentRecords& records = *swap.records;
    const Decimal price = last_price(*records.symbol);
    const Decimal taker = read_field(*records.symbol, &SymbolData::taker);
    for (DirectionPositionData* side : swap.sides) {
      const Decimal size = read_field(*side->size, &VolumeData::total);
      if (size.is_zero()) continue;
      auto order = closing_order(records.code, side->direction, size, price, now);
      // The last price is used as it is, without the slippage that matching adds to orders that
      // have no limit.
      const Fill fill{records.code, order->direction, order->side, size, price, taker};
      ZARN_TRY(auto filled, fill_order(records, context, order, fill));
      closed.push_back({std::move(order), std::move(filled)});
    }
  }
  // Absorbed only after the last side is closed, since one side's gain may cover another's loss: a
  // total of -30 after one fill and 5 after the next is no shortfall.
  ZARN_TRY(const Decimal shortfall, absorb_shortfall(context));
  write_field(context, &ContextData::liquidations, read_field(context, &ContextData::liquidations) + 1);
  // Refreshes the account before any hook runs, so the strategy reads figures that already include
  // the closing.
  ZARN_CHECK(flush(context));

  std::string fills;
  for (const Closed& fill : closed) fills += (fills.empty() ? "" : ", ") + describe_fill(*fill.order);
  log(context, LogSource::Engine, LogLevel::Warn,
      "强制平仓. 账户价值: " + value.to_string() + ", 维持保证金: " + maintenance.to_string() +
          ", 撤销订单: " + std::to_string(cancelled.size()) + ", 平仓: " + fills +
          (shortfall.is_zero() ? "" : ", 穿仓亏空: " + shortfall.to_string()));
  for (const auto& order : cancelled) ZARN_CHECK(announce_order(context, *exchange.strategy, order));
  for (const Closed& fill : closed) ZARN_CHECK(announce_fill(context, *exchange.strategy, fill.order, fill.side));
  return Status::success();
}

}  // namespace zarn
