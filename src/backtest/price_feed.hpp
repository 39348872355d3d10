#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "backtest/instrument_records.hpp"
#include "context/context_data.hpp"

namespace zarn {

// Where one instrument's opening prices come from during a run: its stored candle table, read by row.
struct PriceFeed {
  Codes code{};
  std::shared_ptr<SymbolData> symbol;
  std::shared_ptr<arrow::Table> table;  // keeps `opens` alive
  std::span<const double> opens;
};

// One feed per instrument from the context's candle store, in the order given.
Result<std::vector<PriceFeed>> open_price_feeds(const ContextData& context,
                                                std::span<const InstrumentRecords> instruments);

// Sets every instrument's last price to the opening price at `row`, in order; an error leaves the instruments after
// the failing one at their previous price.
Status set_opening_prices(std::span<const PriceFeed> feeds, uint64_t row);

}  // namespace zarn
