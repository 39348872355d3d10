/*
 * Turns the funding files of a run's swaps into one list of events keyed by candle row. The run's
 * limits are read once, then each swap's file is loaded, checked for order, checked for coverage
 * and cut down to the run, in that sequence because the later steps rely on sorted, non-empty
 * times. The first failure ends the load. The events are finally sorted by row, which the
 * schedule's forward-only cursor needs.
 */
#include "backtest/funding_schedule.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "backtest/float_text.hpp"
#include "backtest/funding_file.hpp"
#include "helpers/time/civil_date.hpp"
#include "helpers/time/display.hpp"
#include "types/base/codes.hpp"
#include "types/base/record.hpp"

namespace zarn {
namespace {

constexpr int64_t kNanosPerMinute = int64_t{60} * kNanosPerSecond;
constexpr int64_t kNanosPerHour = 60 * kNanosPerMinute;

// The run as funding sees it.
struct Run {
  std::filesystem::path data_directory;
  Time begin;
  int64_t begin_nanos;
  int64_t end_nanos;
  int64_t last_hour_nanos;  // the last whole hour at or before the end
  uint64_t first_row;       // the row of `begin`
};

// The working directory is resolved before the lock is taken, and its failure comes back as an
// Error rather than an exception.
Result<Run> read_run(const BacktestData& backtest) {
  std::error_code failure;
  std::filesystem::path directory = std::filesystem::current_path(failure);
  if (failure) return Error(failure.message());
  Run run;
  Time end;
  {
    // One shared lock covers the three reads, so begin, end and offset belong to the same state of
    // the backtest.
    std::shared_lock lock(backtest.mutex);
    run.begin = backtest.begin;
    end = backtest.end;
    run.first_row = backtest.offset;
  }
  run.data_directory = std::move(directory) / "data";
  ZARN_TRY(run.begin_nanos, time_to_nanos(run.begin));
  ZARN_TRY(run.end_nanos, time_to_nanos(end));
  // An end of 10:30 gives 10:00, and an end of exactly 10:00 stays 10:00.
  run.last_hour_nanos = floor_div(run.end_nanos, kNanosPerHour) * kNanosPerHour;
  return run;
}

std::string at(int64_t nanos) { return display(nanos_to_time(nanos)); }

// Both ends of the range are shown as inclusive times; callers step one minute away from a record
// that exists.
Error missing(Codes code, int64_t from, int64_t to, std::vector<std::string> causes = {}) {
  return Error("资金费率数据缺失. 交易对: " + std::string(member_name(code)) + ", 缺失范围: " + at(from) + " - " + at(to),
               std::move(causes));
}

// Records strictly later one after the other.
Status check_order(const FundingHistory& history, Codes code) {
  const std::string name(member_name(code));
  // Starts at the second record, so a file with none or one passes. The row in the messages counts
  // from 0.
  for (size_t row = 1; row < history.times.size(); ++row) {
    const int64_t time = history.times[row], before = history.times[row - 1];
    if (time == before) {
      return Error("资金费率数据重复. 交易对: " + name + ", 文件行: " + std::to_string(row) + ", 时间: " + at(time));
    }
    if (time < before) {
      return Error("资金费率数据乱序. 交易对: " + name + ", 文件行: " + std::to_string(row) + ", 时间: " + at(time) +
                   ", 上一行时间: " + at(before));
    }
  }
  return Status::success();
}

// The file's first record at or before the run's first minute, and its last at or after the run's last funding
// hour: within that range an hour without a record pays nothing, as the exchange paid nothing then.
Status check_coverage(const FundingHistory& history, const Run& run, Codes code) {
  if (history.times.empty()) return missing(code, run.begin_nanos, run.end_nanos);
  const int64_t first = history.times.front(), last = history.times.back();
  // The gap stops a minute before the first record but not past the run: for a run from 10:00 to
  // 11:00 and a first record at 12:00 it is 10:00 to 11:00, not 11:59.
  if (first > run.begin_nanos) return missing(code, run.begin_nanos, std::min(first - kNanosPerMinute, run.end_nanos));
  if (last < run.last_hour_nanos) {
    // A last record at 07:00 and a last hour of 10:00 give 07:01 to 10:00. The inner max keeps the
    // start inside the run; the outer min keeps it from passing the end when the run begins after
    // its last whole hour, as for 10:05 to 10:30, which gives 10:00 to 10:00.
    return missing(code, std::min(std::max(last + kNanosPerMinute, run.begin_nanos), run.last_hour_nanos),
                   run.last_hour_nanos);
  }
  return Status::success();
}

// The records from `begin` through the end, each on one of the run's minutes.
Status add_events(const FundingHistory& history, const Run& run, Codes code, size_t instrument,
                  std::vector<FundingEvent>& events) {
  const std::string name(member_name(code));
  // The binary search needs the ascending times that check_order has established.
  const auto from = std::lower_bound(history.times.begin(), history.times.end(), run.begin_nanos);
  for (auto time = from; time != history.times.end() && *time <= run.end_nanos; ++time) {
    const auto file_row = static_cast<size_t>(time - history.times.begin());
    const int64_t since_begin = *time - run.begin_nanos;
    // since_begin is never negative here, so a remainder means a time between two minutes, which
    // has no row.
    if (since_begin % kNanosPerMinute != 0) {
      return Error("资金费率时间不在回测的分钟上. 交易对: " + name + ", 文件行: " + std::to_string(file_row) +
                   ", 时间: " + at(*time));
    }
    const double rate = history.rates[file_row];
    // Only rates inside the run are converted, so an unusable rate outside it does not fail the
    // load.
    Result<Decimal> converted = Decimal::from_double(rate);
    if (!converted.ok()) {
      return Error("资金费率转换失败. 交易对: " + name + ", 时间: " + at(*time) + ", 资金费率: " + float_text(rate));
    }
    // With first_row 100, a record 480 minutes after begin lands on row 580.
    events.push_back({run.first_row + static_cast<uint64_t>(since_begin / kNanosPerMinute), instrument, *converted});
  }
  return Status::success();
}

Status load_instrument(const Run& run, Codes code, size_t instrument, std::vector<FundingEvent>& events) {
  const std::filesystem::path path = funding_file_path(run.data_directory, code);
  // Relative to the working directory, so messages show data/funding/ and the file name instead of
  // an absolute path.
  const std::filesystem::path shown = path.lexically_relative(run.data_directory.parent_path());
  std::error_code failure;
  if (!std::filesystem::exists(path, failure)) {
    return missing(code, run.begin_nanos, run.end_nanos, {"文件不存在: " + shown.string()});
  }
  Result<FundingHistory> history = read_funding_file(path);
  if (!history.ok()) {
    return Error("资金费率数据读取失败. 交易对: " + std::string(member_name(code)) + ", 文件: " + shown.string(),
                 {history.error().message()});
  }
  ZARN_CHECK(check_order(*history, code));
  ZARN_CHECK(check_coverage(*history, run, code));
  return add_events(*history, run, code, instrument, events);
}

}  // namespace

Result<FundingSchedule> FundingSchedule::load(const BacktestData& backtest,
                                              std::span<const InstrumentRecords> instruments) {
  if (!read_field(backtest, &BacktestData::funding)) return FundingSchedule({});
  ZARN_TRY(const Run run, read_run(backtest));
  std::vector<FundingEvent> events;
  for (size_t instrument = 0; instrument < instruments.size(); ++instrument) {
    const Codes code = instruments[instrument].code;
    // The index counts every instrument, swap or not, because events refer to positions in the
    // whole list.
    if (is_swap(code)) ZARN_CHECK(load_instrument(run, code, instrument, events));
  }
  // Instruments were read in order, so a stable sort by step keeps instrument order within a step.
  std::stable_sort(events.begin(), events.end(),
                   [](const FundingEvent& a, const FundingEvent& b) { return a.row < b.row; });
  return FundingSchedule(std::move(events));
}

}  // namespace zarn
