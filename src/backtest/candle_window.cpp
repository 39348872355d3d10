#include "backtest/candle_window.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "backtest/candle_file.hpp"
#include "backtest/candle_table.hpp"
#include "helpers/time/display.hpp"
#include "types/base/codes.hpp"

namespace zarn {
namespace {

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

}  // namespace

Result<std::shared_ptr<arrow::Table>> keep_window(const CandleFile& file, const CandleWindow& window, Codes code) {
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

}  // namespace zarn
