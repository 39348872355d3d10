#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "helpers/error/result.hpp"
#include "types/base/enums.hpp"

namespace arrow {
class Schema;
class Table;
namespace io {
class RandomAccessFile;
}
}  // namespace arrow

namespace zarn {

// The seven candle columns every file must hold, in order: time (nanosecond timestamps at "Asia/Shanghai"), open,
// high, low, close, volume (64-bit floats) and finish (boolean), none nullable.
const std::shared_ptr<arrow::Schema>& candle_schema();

// The threads a large read may use: Arrow's CPU pool, but no more than the cores this process may run on, since
// threads pinned together to one core only take turns.
int reading_threads();

// The instrument's code text with "/" and ":" made "_", then ".feather": BTC_USDC_USDC.feather.
std::string data_file_name(Codes code);

// <data>/spot or <data>/swap, then the data file name.
std::filesystem::path candle_file_path(const std::filesystem::path& data_directory, Codes code);

// An open Arrow IPC candle file whose time column has been read whole, while the other columns are decoded only for
// the rows asked for: a run that needs an hour of a year-long file decodes and keeps that hour alone.
class CandleFile {
 public:
  // Opens a regular file (anything else fails at once, a FIFO included, with the system's message), reads its
  // footer and schema and every record batch's time column. Columns are taken by position and their names
  // ignored; columns after the seventh are never read. A file that cannot be opened fails with the operating
  // system's message, an unreadable one with the reader's, and columns of another type or times with nulls with
  // the table library's.
  static Result<CandleFile> open(const std::filesystem::path& path);

  // Every row's time in file order, as a one-column table under the candle schema's first field.
  const std::shared_ptr<arrow::Table>& times() const { return times_; }

  // Rows [first, first + count), which must lie within the file, of the seven columns under `candle_schema()`, in
  // buffers of their own so that keeping them keeps nothing else of the file: copies, or the decoded buffers
  // themselves when the rows are those of one whole batch. Only the record batches holding those rows are
  // decoded; a corrupt one, or a null among the rows, fails with the reader's or the table library's message.
  Result<std::shared_ptr<arrow::Table>> read_rows(int64_t first, int64_t count) const;

 private:
  CandleFile(std::shared_ptr<arrow::io::RandomAccessFile> file, std::shared_ptr<arrow::Table> times,
             std::vector<int64_t> batch_starts)
      : file_(std::move(file)), times_(std::move(times)), batch_starts_(std::move(batch_starts)) {}

  std::shared_ptr<arrow::io::RandomAccessFile> file_;  // null for a file of no batches
  std::shared_ptr<arrow::Table> times_;
  std::vector<int64_t> batch_starts_;  // the first row of each batch, then the row count
};

}  // namespace zarn
