#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "backtest/backtest_data.hpp"
#include "backtest/instrument_records.hpp"
#include "helpers/decimal/decimal.hpp"

namespace zarn {

// One funding time of one swap within a run: the step it falls on and the rate it settles at.
struct FundingEvent {
  uint64_t row;       // the step's row in the candle tables
  size_t instrument;  // index in the run's instrument list
  Decimal rate;       // the file's float, converted as opening prices are
};

// The funding times of one run, in step order and, within a step, in instrument order. Empty when the backtest
// does not settle funding.
class FundingSchedule {
 public:
  // Reads the funding file of every swap among `instruments` (data/funding under the working directory) when the
  // backtest settles funding. Fails, before anything of the run has happened, for a swap whose file is missing or
  // does not cover the run (its first record after `begin`, or its last before the last whole hour at or before
  // `end`), naming the instrument and the missing range; also for a file that cannot be read, records out of
  // order or twice at one time, a record within the run off its minutes, and a rate there that no Decimal holds.
  static Result<FundingSchedule> load(const BacktestData& backtest, std::span<const InstrumentRecords> instruments);

  // The events of the step at `row`, which grows by one from call to call, as the run's steps do.
  std::span<const FundingEvent> due(uint64_t row) {
    if (next_ == events_.size() || events_[next_].row != row) [[likely]] return {};
    const size_t first = next_;
    while (next_ < events_.size() && events_[next_].row == row) ++next_;
    return std::span(events_).subspan(first, next_ - first);
  }

 private:
  explicit FundingSchedule(std::vector<FundingEvent> events) : events_(std::move(events)) {}

  std::vector<FundingEvent> events_;
  size_t next_ = 0;
};

}  // namespace zarn
