#pragma once

#include "helpers/error/result.hpp"

namespace zarn {

// Before a backtest makes its strategy: frees the backtests dropped since, when the process's memory has grown
// enough for them to matter, by a collection of the young generations first (see the source for the rule).
Status collect_dropped_before_construction();

// Before a run loads its candles: the same, by a full collection, for the backtest dropped since its successor
// was made (a re-run notebook cell rebinding `bt`).
void collect_dropped_before_run();

}  // namespace zarn
