#include "backtest/collect_dropped_py.hpp"

#include <Python.h>

#include <cstdint>

#include "backtest/arrow_memory.hpp"

namespace zarn {
namespace {

constexpr int64_t kCollectAfterGrowth = int64_t{32} << 20;

// Arrow's pool after the last collection made here; the interpreter lock guards it.
int64_t bytes_after_collection = 0;

}  // namespace

// A backtest nothing reaches is a cycle through its strategy, freed by the collector's full collections. Those
// come after so many new Python objects, whatever the cycles hold, and candles are no Python objects: a dropped
// backtest whose strategy kept a year of history weighs to the collector no more than an empty one. So once
// Arrow's pool has grown by 32 MiB since the last collection made here, a run first makes one (unless the user
// disabled the collector). Re-running a notebook cell then frees the previous run's candles before loading the
// next run's, and the cost, a pass over the interpreter's objects, comes at most once per 32 MiB of candles.
void collect_dropped_backtests() {
  if (arrow_bytes_in_use() - bytes_after_collection < kCollectAfterGrowth) return;
  PyGC_Collect();
  bytes_after_collection = arrow_bytes_in_use();
}

}  // namespace zarn
