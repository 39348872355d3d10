#include "backtest/load_candles.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "backtest/candle_file.hpp"
#include "backtest/candle_table.hpp"
#include "backtest/candle_window.hpp"
#include "backtest/window_cache.hpp"
#include "context/log.hpp"
#include "helpers/time/display.hpp"
#include "helpers/time/duration.hpp"
#include "types/base/codes.hpp"

namespace zarn {
namespace {

// What every instrument of one load shares: where the files are, which rows to keep, and whether the windows the
// last such run read may serve again.
struct Window {
  std::filesystem::path data_directory;
  CandleWindow rows;
  bool reuse = false;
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
  bool reuse;
  {
    std::shared_lock lock(backtest.mutex);
    begin = backtest.begin;
    end = backtest.end;
    offset = backtest.offset;
    reuse = backtest.reuse_candles;
  }
  ZARN_TRY(const Time start, history_start(begin, offset));
  ZARN_TRY(const int64_t start_nanos, time_to_nanos(start));
  ZARN_TRY(const int64_t end_nanos, time_to_nanos(end));
  // Both ends lie within 64-bit nanoseconds, their difference may not.
  const auto rows_between = static_cast<int64_t>((__int128{end_nanos} - start_nanos) / kNanosPerMinute);
  return Window{std::move(directory) / "data", {start_nanos, end_nanos, rows_between}, reuse};
}

// One instrument's window as read, the file's identity when the window may serve a later run, and how long the
// reading took.
struct ReadWindow {
  Result<std::shared_ptr<arrow::Table>> table;
  std::optional<FileWindow> identity;
  std::chrono::nanoseconds elapsed;
};

// The file is closed once the kept rows are read. A window the last run re-using its windows read of the same
// file, unchanged, is taken as it is.
Result<std::shared_ptr<arrow::Table>> read_window(const Window& window, Codes code,
                                                  std::optional<FileWindow>& identity) {
  const auto path = candle_file_path(window.data_directory, code);
  if (window.reuse) {
    identity = identify_window(path, window.rows);
    if (identity) {
      if (auto table = reused_window(*identity)) return table;
    }
  }
  ZARN_TRY(const CandleFile file, CandleFile::open(path));
  return keep_window(file, window.rows, code);
}

ReadWindow timed_read(const Window& window, Codes code) {
  const auto started = std::chrono::steady_clock::now();
  std::optional<FileWindow> identity;
  try {
    auto table = read_window(window, code, identity);
    return {std::move(table), std::move(identity), std::chrono::steady_clock::now() - started};
  } catch (const std::exception& failure) {  // out of memory, on a thread where nothing else would catch it
    return {Error(failure.what()), std::nullopt, std::chrono::steady_clock::now() - started};
  }
}

// What a run re-using its windows leaves for the next: every window it read whole.
void keep_read_windows(const std::vector<std::optional<ReadWindow>>& read) {
  std::vector<std::pair<FileWindow, std::shared_ptr<arrow::Table>>> windows;
  for (const auto& one : read) {
    if (one->identity && one->table.ok()) windows.emplace_back(*one->identity, *one->table);
  }
  keep_windows(std::move(windows));
}

// Every instrument's window, read by threads of their own (one per usable core, at most one per file), each taking
// the next file still unread. Reading a file needs nothing from Python and shares nothing with the others, and the
// whole market's hundreds of small files read one after another leave most cores idle. The results are used in
// the instruments' order, so what a failure stops and what a run sees are the same as one read after another.
std::vector<std::optional<ReadWindow>> read_windows(const Window& window, std::span<const Codes> codes) {
  std::vector<std::optional<ReadWindow>> read(codes.size());
  const auto threads = std::min<size_t>(codes.size(), static_cast<size_t>(reading_threads()));
  std::atomic<size_t> next{0};
  auto read_next = [&] {
    for (size_t index = next++; index < codes.size(); index = next++) read[index] = timed_read(window, codes[index]);
  };
  std::vector<std::jthread> readers;
  readers.reserve(threads - 1);
  for (size_t started = 1; started < threads; ++started) readers.emplace_back(read_next);
  read_next();
  readers.clear();  // joins them
  return read;
}

void log_loaded(const ContextData& context, Codes code, std::chrono::nanoseconds elapsed, const arrow::Table& kept) {
  // The rendering of a whole table is only worth making when the line is written.
  if (!log_enabled(context, LogSource::Engine, LogLevel::Debug)) return;
  log(context, LogSource::Engine, LogLevel::Debug,
      "加载数据完成. 交易对: " + std::string(member_name(code)) + ", 耗时: " + format_duration(elapsed) +
          ", 数据: " + render_table(kept));
}

Status load_one(ReadWindow read, ContextData& context, const Strategy& strategy, Codes code) {
  ZARN_TRY(auto kept, std::move(read.table));
  log_loaded(context, code, read.elapsed, *kept);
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
  auto read = read_windows(window, codes);
  if (window.reuse) keep_read_windows(read);
  for (size_t index = 0; index < codes.size(); ++index) {
    ZARN_CHECK(load_one(std::move(*read[index]), *context, *strategy, codes[index]));
  }
  return Status::success();
}

}  // namespace zarn
