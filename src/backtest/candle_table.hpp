#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "helpers/error/result.hpp"

namespace arrow {
class Table;
}

namespace zarn {

// Direct views of a candle table's columns. They hold when the column is one contiguous array of the expected
// type, which every table the loader keeps is; nothing otherwise.
std::optional<std::span<const int64_t>> time_column(const arrow::Table& table);  // nanoseconds since the epoch
std::optional<std::span<const double>> opening_prices(const arrow::Table& table);

// The schema, then each column abbreviated to its first and last ten values, then the row count.
std::string render_table(const arrow::Table& table);

}  // namespace zarn
