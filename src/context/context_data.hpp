#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "helpers/decimal/decimal.hpp"
#include "helpers/sync/record_mutex.hpp"
#include "context/refusals.hpp"
#include "helpers/time/time.hpp"
#include "runtime/runtime.hpp"
#include "types/base/enums.hpp"
#include "types/base/ordered_map.hpp"
#include "types/base/volume.hpp"
#include "types/market/symbol.hpp"

namespace arrow {
class Table;
}

namespace zarn {

struct FillLog;

struct LogLevels {
  LogLevel engine = LogLevel::Info;
  LogLevel strategy = LogLevel::Info;
};

// What the account refresh reads first of one instrument: whether it can stay as it is. The links between the
// records never change, so the refresh gathers them once, in map order, instead of following them every time.
struct SettledProbe {
  Codes code{};
  SymbolData* symbol = nullptr;
  PositionData* position = nullptr;
  const OrderMap* orders = nullptr;
  const VolumeData* long_size = nullptr;
  const VolumeData* short_size = nullptr;  // null for a spot pair: the context refuses short orders on spot pairs
};

// Everything a run shares between the engine and the strategy.
struct ContextData {
  mutable RecordMutex mutex;
  Time time{};
  std::shared_ptr<VolumeData> cash = std::make_shared<VolumeData>();
  std::shared_ptr<VolumeData> margin = std::make_shared<VolumeData>();
  std::shared_ptr<SymbolMap> symbols = std::make_shared<SymbolMap>();
  // Per instrument, the candle rows from the history start to the end of the run, in load order.
  OrderedMap<Codes, std::shared_ptr<arrow::Table>> candles;
  Decimal pnl;
  uint64_t history_size = 0;
  // Set once at construction, before Python can reach the context. The engine holds this record, so the handle
  // is weak: the object that owns the backtest keeps the engine alive, and a strong handle would make the two
  // records keep each other alive for ever.
  std::weak_ptr<Runtime> runtime;
  LogLevels log_level;
  Mode mode = Mode::Backtest;
  RefusalTally refusals;  // every placement order entry refused
  // Liquidation: the events so far, and what closing left margin.total short of 0, which the account does not
  // carry (the exchange's insurance fund does). Both grow over every run of the backtest.
  uint64_t liquidations = 0;
  Decimal shortfall;
  // What the engine logs of every fill, funding payment, placement and cancellation, once asked to
  // (fill_log.hpp); null until then.
  std::shared_ptr<FillLog> fill_log;
  // Derived, the account refresh's alone: the probes of its instruments, and whether its last run found nothing
  // to visit, so that cash, margin and P&L hold what another such refresh would write (a change to cash.total or
  // margin.total comes only with a fill, which leaves its instrument to visit).
  std::vector<SettledProbe> settled_probes;
  bool accounts_settled = false;
};

// The engine behind the context, held for the length of one operation; an error once the backtest is gone.
Result<std::shared_ptr<Runtime>> engine_of(const ContextData& context);

}  // namespace zarn
