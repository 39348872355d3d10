#pragma once

#include "backtest/backtest_data.hpp"

namespace zarn {

// One whole run: reads the funding files (when funding is settled) and loads the candles, steps the clock a minute
// at a time from `begin` through `end` (prices, refresh, funding, liquidation, matching, tick and timer hooks), then
// calls the stop hook and logs the completion line. The first error ends it, leaving every change made before.
Status run_backtest(BacktestData& backtest);

}  // namespace zarn
