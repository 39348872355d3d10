#include "backtest/load_candles.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "backtest/candle_file.hpp"
#include "backtest/candle_table.hpp"
#include "context/log.hpp"
#include "helpers/time/display.hpp"
#include "helpers/time/duration.hpp"
#include "types/base/codes.hpp"

namespace zarn {
namespace {

constexpr int64_t kNanosPerMinute = int64_t{60} * kNanosPerSecond;

// What every instrument of one load shares: where the files are and which rows to keep.
struct Window {
  std::filesystem::path data_directory;
  int64_t start_nanos;  // the history start
  int64_t end_nanos;
  int64_t rows_between;  // whole minutes from the history start to the end
};

Result<Time> history_start(const Time& begin, uint64_t offset) {
  if (offset <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max() / 60)) {
    if (auto start = add_seconds(begin, -static_cast<int64_t>(offset) * 60); start.ok()) return start;
  }
  return Error("历史数据起点超出时间范围. 开始时间: " + display(begin) + ", 历史数据条数: " + std::to_string(offset));
}

Result<Window> prepare_window(const BacktestData& backtest) {
  std::error_code failure;
  std::filesystem::path directory = std::filesystem::current_path(failure);
  if (failure) return Error(failure.message());
  Time begin, end;
  uint64_t offset;
  {
    std::shared_lock lock(backtest.mutex);
    begin = backtest.begin;
    end = backtest.end;
    offset = backtest.offset;
  }
  ZARN_TRY(const Time start, history_start(begin, offset));
  ZARN_TRY(const int64_t start_nanos, time_to_nanos(start));
  ZARN_TRY(const int64_t end_nanos, time_to_nanos(end));
  // Both ends lie within 64-bit nanoseconds, their difference may not.
  const auto rows_between = static_cast<int64_t>((__int128{end_nanos} - start_nanos) / kNanosPerMinute);
  return Window{std::move(directory) / "data", start_nanos, end_nanos, rows_between};
}

std::optional<int64_t> find_row(std::span<const int64_t> times, int64_t nanos) {
  for (size_t row = 0; row < times.size(); ++row) {
    if (times[row] == nanos) return static_cast<int64_t>(row);
  }
  return std::nullopt;
}

// The first of `times` that is not `start` plus one minute per row, if any. Blocks are compared whole, without an
// early exit, so that the compiler can vectorise the common case of a clean file; only a block with a break is
// searched row by row.
std::optional<size_t> first_break(std::span<const int64_t> times, int64_t start) {
  constexpr size_t kBlock = 1024;
  const auto expected = [start](size_t row) {
    return static_cast<uint64_t>(start) + row * static_cast<uint64_t>(kNanosPerMinute);
  };
  for (size_t block = 0; block < times.size(); block += kBlock) {
    const size_t stop = std::min(times.size(), block + kBlock);
    uint64_t differs = 0;
    for (size_t row = block; row < stop; ++row) differs |= static_cast<uint64_t>(times[row]) ^ expected(row);
    if (differs == 0) continue;
    for (size_t row = block; row < stop; ++row) {
      if (static_cast<uint64_t>(times[row]) != expected(row)) return row;
    }
  }
  return std::nullopt;
}

// The rows from the history start through the end, which must be exactly one a minute, in order.
Result<std::shared_ptr<arrow::Table>> keep_window(const CandleFile& file, const Window& window, Codes code) {
  const std::string name(member_name(code));
  const auto times = time_column(*file.times());
  if (!times) return Error("时间列获取失败. 交易对: " + name);
  const auto first = find_row(*times, window.start_nanos);
  const auto last = find_row(*times, window.end_nanos);
  if (!first || !last) return Error("数据不完整. 交易对: " + name);
  const int64_t size = *last - *first;
  if (size != window.rows_between) {
    return Error("数据不完整. 交易对: " + name + ", 数据大小: " + std::to_string(size) +
                 ", 回测大小: " + std::to_string(window.rows_between));
  }
  // Equal row counts still let rows be swapped or a minute be replaced by a copy of its neighbour.
  const auto kept_times = times->subspan(static_cast<size_t>(*first), static_cast<size_t>(size) + 1);
  if (const auto broken = first_break(kept_times, window.start_nanos)) {
    const int64_t expected = window.start_nanos + static_cast<int64_t>(*broken) * kNanosPerMinute;
    return Error("数据不完整. 交易对: " + name + ", 文件行: " + std::to_string(*first + *broken) +
                 ", 时间: " + display(nanos_to_time(kept_times[*broken])) + ", 应为: " +
                 display(nanos_to_time(expected)));
  }
  return file.read_rows(*first, size + 1);
}

// The file is closed once the kept rows are read.
Result<std::shared_ptr<arrow::Table>> read_window(const Window& window, Codes code) {
  ZARN_TRY(const CandleFile file, CandleFile::open(candle_file_path(window.data_directory, code)));
  return keep_window(file, window, code);
}

void log_loaded(const ContextData& context, Codes code, std::chrono::nanoseconds elapsed, const arrow::Table& kept) {
  // The rendering of a whole table is only worth making when the line is written.
  if (!log_enabled(context, LogSource::Engine, LogLevel::Debug)) return;
  log(context, LogSource::Engine, LogLevel::Debug,
      "加载数据完成. 交易对: " + std::string(member_name(code)) + ", 耗时: " + format_duration(elapsed) +
          ", 数据: " + render_table(kept));
}

Status load_one(const Window& window, ContextData& context, const Strategy& strategy, Codes code) {
  const auto started = std::chrono::steady_clock::now();
  ZARN_TRY(auto kept, read_window(window, code));
  log_loaded(context, code, std::chrono::steady_clock::now() - started, *kept);
  {
    std::unique_lock lock(context.mutex);
    context.candles.insert(code, kept);
  }
  return on_history_candle(strategy, code, std::move(kept));
}

}  // namespace

Status load_candles(const BacktestData& backtest, std::span<const Codes> codes) {
  if (codes.empty()) return Status::success();
  ZARN_TRY(const Window window, prepare_window(backtest));
  std::shared_ptr<ContextData> context;
  std::shared_ptr<Strategy> strategy;
  {
    std::shared_lock lock(backtest.mutex);
    context = backtest.context;
    strategy = backtest.strategy;
  }
  for (const Codes code : codes) ZARN_CHECK(load_one(window, *context, *strategy, code));
  return Status::success();
}

}  // namespace zarn
