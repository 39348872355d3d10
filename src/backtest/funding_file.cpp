/*
 * Reads one instrument's funding records from an Arrow IPC file into two parallel vectors. The
 * schema is checked once, then each batch is validated, checked for nulls and appended in file
 * order. Sorting and coverage are not examined here.
 */
#include "backtest/funding_file.hpp"

#include <arrow/array/array_primitive.h>
#include <arrow/ipc/reader.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "backtest/arrow_error.hpp"
#include "backtest/candle_file.hpp"
#include "backtest/ipc_file.hpp"

namespace zarn {

const std::shared_ptr<arrow::Schema>& funding_schema() {
  static const auto schema = arrow::schema({
      arrow::field("time", arrow::timestamp(arrow::TimeUnit::NANO, "Asia/Shanghai"), false),
      arrow::field("rate", arrow::float64(), false),
  });
  return schema;
}

std::filesystem::path funding_file_path(const std::filesystem::path& data_directory, Codes code) {
  return data_directory / "funding" / data_file_name(code);
}

Result<FundingHistory> read_funding_file(const std::filesystem::path& path) {
  ZARN_TRY(const auto file, open_regular_file(path));
  auto options = arrow::ipc::IpcReadOptions::Defaults();
  options.use_threads = false;  // a small file: threads would cost more than they share
  ZARN_ARROW_TRY(const auto reader, arrow::ipc::RecordBatchFileReader::Open(file, options));
  FundingHistory history;
  const int batches = reader->num_record_batches();
  // With no batches the result is an empty history, and the columns are not checked.
  if (batches == 0) return history;
  // Must precede the loop: the static casts below rely on the first two columns having exactly
  // these types.
  ZARN_CHECK(check_columns(*reader->schema(), funding_schema(), "funding"));
  const arrow::Schema& schema = *funding_schema();
  for (int index = 0; index < batches; ++index) {
    ZARN_ARROW_TRY(const auto batch, read_batch(*reader, index));
    // raw_values ignores the validity bitmap, so a null let through would be read as an ordinary
    // number.
    ZARN_CHECK(check_non_null(*batch->column(0), *schema.field(0)));
    ZARN_CHECK(check_non_null(*batch->column(1), *schema.field(1)));
    const auto& times = static_cast<const arrow::TimestampArray&>(*batch->column(0));
    const auto& rates = static_cast<const arrow::DoubleArray&>(*batch->column(1));
    // Both columns of a batch have the same length, so times[i] and rates[i] stay one record
    // across batches.
    history.times.insert(history.times.end(), times.raw_values(), times.raw_values() + times.length());
    history.rates.insert(history.rates.end(), rates.raw_values(), rates.raw_values() + rates.length());
  }
  return history;
}

}  // namespace zarn
