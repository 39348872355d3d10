#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "helpers/error/result.hpp"
#include "types/base/enums.hpp"

namespace arrow {
class Schema;
}

namespace zarn {

// The two columns every funding file must hold, in order: time (nanosecond timestamps at "Asia/Shanghai") and rate
// (64-bit float: the hourly rate, positive when longs pay shorts), neither nullable.
const std::shared_ptr<arrow::Schema>& funding_schema();

// <data>/funding, then the file name the instrument's candles have.
std::filesystem::path funding_file_path(const std::filesystem::path& data_directory, Codes code);

// A swap's funding records in file order.
struct FundingHistory {
  std::vector<int64_t> times;  // nanoseconds since the epoch
  std::vector<double> rates;
};

// Reads a whole funding file (one record an hour makes even years small). It is read as a candle file is: a regular
// file only, columns by position with their names and any after the second ignored, every batch validated; the
// failures carry the system's, the reader's or the table library's own message.
Result<FundingHistory> read_funding_file(const std::filesystem::path& path);

}  // namespace zarn
