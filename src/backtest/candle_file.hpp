#pragma once

#include <filesystem>
#include <memory>

#include "helpers/error/result.hpp"
#include "types/base/enums.hpp"

namespace arrow {
class Schema;
class Table;
}  // namespace arrow

namespace zarn {

// The seven candle columns every file must hold, in order: time (nanosecond timestamps at "Asia/Shanghai"), open,
// high, low, close, volume (64-bit floats) and finish (boolean), none nullable.
const std::shared_ptr<arrow::Schema>& candle_schema();

// <data>/spot or <data>/swap, then the instrument's code text with "/" and ":" made "_", then ".feather".
std::filesystem::path candle_file_path(const std::filesystem::path& data_directory, Codes code);

// Reads every record batch of the Arrow IPC file and joins them, column by column, into one table of
// `candle_schema()`. Columns are taken by position and their names ignored; columns after the seventh are dropped.
// A file that cannot be opened fails with the operating system's message, an unreadable one with the reader's, and
// columns of another type or with nulls with the table library's.
Result<std::shared_ptr<arrow::Table>> read_candle_file(const std::filesystem::path& path);

}  // namespace zarn
