#pragma once

#include <cstdint>
#include <memory>

#include "helpers/error/result.hpp"
#include "helpers/time/time.hpp"
#include "types/base/enums.hpp"

namespace arrow {
class Table;
}

namespace zarn {

class CandleFile;

inline constexpr int64_t kNanosPerMinute = int64_t{60} * kNanosPerSecond;

// The rows a run keeps of every candle file: one a minute from the history start through the end, both included.
struct CandleWindow {
  int64_t start_nanos;   // the history start
  int64_t end_nanos;
  int64_t rows_between;  // whole minutes from the history start to the end
};

// The window's rows of `file`, which must be exactly one a minute, in order; "数据不完整. 交易对: " + the name of
// `code` and what is missing otherwise.
Result<std::shared_ptr<arrow::Table>> keep_window(const CandleFile& file, const CandleWindow& window, Codes code);

}  // namespace zarn
