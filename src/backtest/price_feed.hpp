#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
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
  // The rows from the run's first up to this one all convert to a Decimal; this one does not, or is the end.
  size_t convertible_until = 0;
};

// The feeds of a run's instruments, in order. While they live, each instrument's last price follows its column;
// when they go, every instrument keeps the price it was last fed as a Decimal.
class PriceFeeds {
 public:
  explicit PriceFeeds(std::vector<PriceFeed> feeds) : feeds_(std::move(feeds)) {}
  PriceFeeds(PriceFeeds&& other) noexcept : feeds_(std::exchange(other.feeds_, {})) {}
  PriceFeeds& operator=(PriceFeeds&&) = delete;
  ~PriceFeeds();

  // Sets every instrument's last price to the opening price at `row`, in order; an error leaves the instruments
  // after the failing one at their previous price.
  Status set_opening_prices(uint64_t row) const;

 private:
  std::vector<PriceFeed> feeds_;
};

// One feed per instrument from the context's candle store, in the order given, for a run from `first_row`.
Result<PriceFeeds> open_price_feeds(const ContextData& context, std::span<const InstrumentRecords> instruments,
                                    uint64_t first_row);

}  // namespace zarn
