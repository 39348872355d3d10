#pragma once

#include <memory>
#include <vector>

#include "backtest/backtest_data.hpp"
#include "backtest/instrument_records.hpp"
#include "helpers/error/result.hpp"
#include "types/base/enums.hpp"

namespace zarn {

// What matching works on, taken once per run: the account, the strategy and the instruments in list order.
struct Exchange {
  std::shared_ptr<ContextData> context;
  std::shared_ptr<Strategy> strategy;
  std::vector<InstrumentRecords> instruments;
  Decimal slippage;  // the fraction of the price a fill without a limit pays against itself
};

Exchange open_exchange(const BacktestData& backtest, std::vector<InstrumentRecords> instruments);

// The backtest's exchange. For each instrument in list order with a last price, matches every order that was live
// when its turn came against that price: a Buy fills when the price is at or below its limit, a Sell at or above,
// and a market order at any price. An unfilled order rests (New becomes Pending, and the order hook hears of it
// once). A filled order leaves its map as Complete at the last price, whole, paying the taker rate on its first
// pass and the maker rate after resting; the fill is settled, the account refreshed, and the order, position and
// cash (spot) or margin (swap) hooks called. Then the stops whose trigger the price reaches are matched, as a
// market order or as a limit placed at that moment. A market order or a stop is checked against the account as it
// fills: one the account cannot pay for is cancelled instead, with a Warn line, and a reducing one fills no more
// than its side can give. An order linked with another (oco) cancels it when it fills or the engine cancels it.
// The first hook error ends the call and is returned; what was done before it stays.
Status process_orders(const Exchange& exchange);

}  // namespace zarn
