/*
 * Gives typed views of a table's time and open columns without copying, and renders a table as
 * text. Both views go through one helper that checks position, type and chunk count before it
 * casts. The spans point into the table's own buffers, so a caller must keep the table alive while
 * using them.
 */
#include "backtest/candle_table.hpp"

#include <arrow/array/array_primitive.h>
#include <arrow/pretty_print.h>
#include <arrow/table.h>

#include <sstream>
#include <string>

namespace zarn {
namespace {

template <class ArrayType>
auto column_values(const arrow::Table& table, int position, arrow::Type::type type)
    -> std::optional<std::span<const typename ArrayType::value_type>> {
  if (position >= table.num_columns()) return std::nullopt;
  const auto& column = table.column(position);
  // The cast below is unchecked, so the type id has to match first. A column in several chunks, or
  // in none, has no single buffer for a span to cover.
  if (column->type()->id() != type || column->num_chunks() != 1) return std::nullopt;
  const auto& values = static_cast<const ArrayType&>(*column->chunk(0));
  return std::span(values.raw_values(), static_cast<size_t>(values.length()));
}

}  // namespace

std::optional<std::span<const int64_t>> time_column(const arrow::Table& table) {
  const auto times = column_values<arrow::TimestampArray>(table, 0, arrow::Type::TIMESTAMP);
  if (!times) return std::nullopt;
  const auto& type = static_cast<const arrow::TimestampType&>(*table.column(0)->type());
  // The type id is the same for every timestamp unit, so without this test seconds would pass as
  // nanoseconds.
  if (type.unit() != arrow::TimeUnit::NANO) return std::nullopt;
  return times;
}

std::optional<std::span<const double>> opening_prices(const arrow::Table& table) {
  return column_values<arrow::DoubleArray>(table, 1, arrow::Type::DOUBLE);
}

std::string render_table(const arrow::Table& table) {
  constexpr int kWindow = 10;
  std::ostringstream out;
  arrow::PrettyPrintOptions options;
  options.window = kWindow;
  // A printing failure is added to the text instead of being returned, so the caller gets a string
  // either way.
  if (const arrow::Status status = arrow::PrettyPrint(table, options, &out); !status.ok()) {
    out << "\n(" << status.ToString() << ")";
  }
  std::string text = std::move(out).str();
  // The printer marks the values it leaves out of a long column with a bare "..."; every column has the same
  // length, so each such line stands for the same count.
  if (table.num_rows() > 2 * kWindow) {
    // With 25 rows, ten are shown at each end and the line reads "... (5 more)".
    const std::string omitted = "... (" + std::to_string(table.num_rows() - 2 * kWindow) + " more)";
    for (size_t at = text.find("...\n"); at != std::string::npos; at = text.find("...\n", at + omitted.size())) {
      // On the first line rfind finds nothing, and npos + 1 wraps to 0, the start of the text.
      const size_t line = text.rfind('\n', at) + 1;
      if (text.find_first_not_of(' ', line) != at) continue;
      text.replace(at, 3, omitted);
    }
  }
  if (!text.ends_with('\n')) text += '\n';
  return text + "rows: " + std::to_string(table.num_rows());
}

}  // namespace zarn
