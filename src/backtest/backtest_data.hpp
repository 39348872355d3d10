#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "context/context_data.hpp"
#include "helpers/sync/record_mutex.hpp"
#include "helpers/time/time.hpp"
#include "strategy/strategy.hpp"

namespace zarn {

// The engine state of one backtest.
struct BacktestData {
  mutable RecordMutex mutex;
  Time begin{};
  Time end{};
  std::shared_ptr<ContextData> context;
  std::shared_ptr<Strategy> strategy;
  uint64_t offset = 0;  // row of the current clock step in every candle table
  Decimal slippage;     // slippage_bps / 10^4: what a fill without a limit pays of its price against itself
  bool funding = false;      // swaps pay and earn funding at the minutes of their funding files
  bool reuse_candles = false;  // candle windows read by the last such run of the process are used again
  bool liquidation = false;  // every swap position is closed when the account falls below its maintenance margin
  // Maintenance rates that replace an instrument's default of 1 / (2 * max_lever), in the order given.
  std::vector<std::pair<Codes, Decimal>> maintenance;
};

}  // namespace zarn
