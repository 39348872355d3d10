#pragma once

#include <span>

#include "backtest/backtest_data.hpp"

namespace zarn {

// Reads the candle file of every instrument in order, keeps the rows from the history start (`begin` less `offset`
// minutes) through `end`, stores them in the context and hands them to the strategy's history hook. The first
// failure ends the load: instruments before it stay loaded, later ones are not read.
Status load_candles(const BacktestData& backtest, std::span<const Codes> codes);

}  // namespace zarn
