#include "backtest/collect_dropped_py.hpp"

#include <Python.h>

#include <cstdint>

#include "backtest/arrow_memory.hpp"
#include "backtest/heap_memory.hpp"
#include "backtest/resident_memory.hpp"
#include "py/error.hpp"
#include "py/ref.hpp"

namespace zarn {
namespace {

constexpr int64_t kCollectAfterArrowGrowth = int64_t{32} << 20;
constexpr int64_t kCollectBeforeConstructionAfterGrowth = int64_t{8} << 20;
constexpr int64_t kCollectBeforeRunAfterGrowth = int64_t{16} << 20;

// What the process holds: its resident memory less the C heap's free blocks, which glibc keeps resident and fills
// again before it grows. Freeing a numpy array thus shows here at once, and filling its place again shows too.
struct Reading {
  int64_t held = 0;
  int64_t arrow = 0;
};

Reading read_memory() { return Reading{resident_bytes() - heap_free_bytes(), arrow_bytes_in_use()}; }

// After the last collection of each rule below, or the first backtest of the process, before which nothing was
// dropped; the interpreter lock guards them. A collection before construction does not count for the rule before
// a run: a backtest that a notebook rebinds was still alive then.
bool readings_started = false;
Reading after_construction_collection;
Reading after_run_collection;

bool grown_since(const Reading& reading, int64_t growth) {
  const Reading now = read_memory();
  return now.held - reading.held >= growth || now.arrow - reading.arrow >= kCollectAfterArrowGrowth;
}

// gc.collect(1): the generations of the objects made since the last collection, which the C API has no call for.
Status collect_young_generations() {
  const py::Ref gc = py::Ref::steal(PyImport_ImportModule("gc"));
  if (!gc) return py::fetch_error();
  const py::Ref collected = py::Ref::steal(PyObject_CallMethod(gc.get(), "collect", "i", 1));
  if (!collected) return py::fetch_error();
  return Status::success();
}

}  // namespace

// A backtest nothing reaches is a cycle through its strategy, which only the cycle collector frees, and its
// schedule counts new Python objects, whatever they hold: a dropped backtest whose strategy kept a year of history,
// a numpy array or a list of a million floats weighs to it no more than an empty one. So the engine collects
// itself once the memory the process holds has grown by 8 MiB since its last collection, or Arrow's pool by
// 32 MiB (where the system does not tell resident memory). Held, not resident: the runs after a collection fill
// the heap blocks it freed without growing resident memory, so a rule on resident memory alone would wait until
// the heap grew past its old peak, and each collection would come later than the one before.
//
// A full collection passes over every object of the process, some 60 000 for the imports of numpy, pandas and
// pyarrow alone: 10 to 20 ms. But a loop of backtests (a script's or a notebook's own sweep) drops each one before
// making the next, and a backtest that has just been dropped is usually still young. So before the strategy is
// made, while the new backtest holds nothing yet, the young generations are collected first, for a small part of
// that; the full collection follows only when they did not free the growth.
Status collect_dropped_before_construction() {
  if (!readings_started) {
    after_construction_collection = after_run_collection = read_memory();
    readings_started = true;
  }
  if (!PyGC_IsEnabled() || !grown_since(after_construction_collection, kCollectBeforeConstructionAfterGrowth)) {
    return Status::success();
  }
  ZARN_CHECK(collect_young_generations());
  if (grown_since(after_construction_collection, kCollectBeforeConstructionAfterGrowth)) PyGC_Collect();
  after_construction_collection = read_memory();
  return Status::success();
}

// A backtest rebound after its successor was made (`bt = Backtest(...)` again) drops only now, and old if the
// collection above found it alive. Its successor's own strategy has been made since, so the rule here waits for
// twice the growth: what that strategy keeps, up to 8 MiB, does not count as dropped.
void collect_dropped_before_run() {
  if (!PyGC_IsEnabled() || !grown_since(after_run_collection, kCollectBeforeRunAfterGrowth)) return;
  PyGC_Collect();
  after_run_collection = after_construction_collection = read_memory();
}

}  // namespace zarn
