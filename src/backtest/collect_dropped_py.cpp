#include "backtest/collect_dropped_py.hpp"

#include <Python.h>

#include <cstdint>

#include "backtest/arrow_memory.hpp"
#include "backtest/resident_memory.hpp"

namespace zarn {
namespace {

constexpr int64_t kCollectAfterArrowGrowth = int64_t{32} << 20;
constexpr int64_t kCollectAfterResidentGrowth = int64_t{8} << 20;

// Arrow's pool and the process's resident memory after the last collection made here; the interpreter lock guards
// them.
int64_t arrow_after_collection = 0;
int64_t resident_after_collection = 0;

}  // namespace

// A backtest nothing reaches is a cycle through its strategy, freed by the collector's full collections. Those
// come after so many new Python objects, whatever the cycles hold: a dropped backtest whose strategy kept a year
// of history, a numpy array or a list of a million floats weighs to the collector no more than an empty one. So
// once the process's resident memory has grown by 8 MiB since the last collection made here, or Arrow's pool by
// 32 MiB (where the system does not tell resident memory), a run first makes one (unless the user disabled the
// collector). A sweep's worker and a re-run notebook cell then free the previous runs before the next one loads,
// holding at most about 8 MiB and a run more than they keep; the cost, a pass over the interpreter's objects,
// comes at most once per 8 MiB of growth.
void collect_dropped_backtests() {
  const int64_t resident = resident_bytes();
  if (resident - resident_after_collection < kCollectAfterResidentGrowth &&
      arrow_bytes_in_use() - arrow_after_collection < kCollectAfterArrowGrowth) {
    return;
  }
  PyGC_Collect();
  arrow_after_collection = arrow_bytes_in_use();
  resident_after_collection = resident_bytes();
}

}  // namespace zarn
