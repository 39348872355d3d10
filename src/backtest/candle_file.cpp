#include "backtest/candle_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <arrow/array/array_base.h>
#include <arrow/array/concatenate.h>
#include <arrow/io/file.h>
#include <arrow/ipc/reader.h>
#include <arrow/table.h>
#include <arrow/util/parallel.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "backtest/arrow_error.hpp"
#include "types/base/codes.hpp"

namespace zarn {
namespace {

constexpr int kCandleColumns = 7;

Result<std::vector<std::shared_ptr<arrow::RecordBatch>>> read_batches(const std::filesystem::path& path) {
  // Opened here rather than by Arrow so that a missing or unreadable file reports the system's own message.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return Error(std::system_category().message(errno));
  ZARN_ARROW_TRY(auto file, arrow::io::ReadableFile::Open(descriptor));
  ZARN_ARROW_TRY(auto reader, arrow::ipc::RecordBatchFileReader::Open(file));
  std::vector<std::shared_ptr<arrow::RecordBatch>> batches;
  batches.reserve(reader->num_record_batches());
  for (int i = 0; i < reader->num_record_batches(); ++i) {
    ZARN_ARROW_TRY(auto batch, reader->ReadRecordBatch(i));
    // Buffer sizes and offsets come from the file; a corrupt batch must fail here rather than be read out of
    // bounds later.
    ZARN_ARROW_CHECK(batch->ValidateFull());
    batches.push_back(std::move(batch));
  }
  ZARN_ARROW_CHECK(file->Close());
  return batches;
}

Status check_non_null(const arrow::Array& column, const arrow::Field& field) {
  if (column.null_count() == 0) return Status::success();
  return Error("Invalid: column '" + field.name() + "' is declared non-nullable but holds " +
               std::to_string(column.null_count()) + " nulls");
}

}  // namespace

const std::shared_ptr<arrow::Schema>& candle_schema() {
  static const auto schema = arrow::schema({
      arrow::field("time", arrow::timestamp(arrow::TimeUnit::NANO, "Asia/Shanghai"), false),
      arrow::field("open", arrow::float64(), false),
      arrow::field("high", arrow::float64(), false),
      arrow::field("low", arrow::float64(), false),
      arrow::field("close", arrow::float64(), false),
      arrow::field("volume", arrow::float64(), false),
      arrow::field("finish", arrow::boolean(), false),
  });
  return schema;
}

std::filesystem::path candle_file_path(const std::filesystem::path& data_directory, Codes code) {
  std::string name(row(code).code);
  for (char& c : name) {
    if (c == '/' || c == ':') c = '_';
  }
  return data_directory / (is_swap(code) ? "swap" : "spot") / (name + ".feather");
}

Result<std::shared_ptr<arrow::Table>> read_candle_file(const std::filesystem::path& path) {
  ZARN_TRY(const auto batches, read_batches(path));
  const auto& schema = candle_schema();
  if (batches.empty()) return arrow_result(arrow::Table::MakeEmpty(schema));

  const int columns = batches.front()->num_columns();
  if (columns < kCandleColumns) {
    return Error("Invalid: a candle file needs " + std::to_string(kCandleColumns) + " columns, this one has " +
                 std::to_string(columns));
  }
  // The columns are copied into one array each on Arrow's CPU pool, as the reader decompresses them.
  arrow::ArrayVector joined(kCandleColumns);
  ZARN_ARROW_CHECK(arrow::internal::ParallelFor(kCandleColumns, [&](int position) -> arrow::Status {
    arrow::ArrayVector pieces;
    pieces.reserve(batches.size());
    for (const auto& batch : batches) pieces.push_back(batch->column(position));
    ARROW_ASSIGN_OR_RAISE(joined[position], arrow::Concatenate(pieces));
    return arrow::Status::OK();
  }));
  for (int position = 0; position < kCandleColumns; ++position) {
    ZARN_CHECK(check_non_null(*joined[position], *schema->field(position)));
  }
  auto table = arrow::Table::Make(schema, joined);
  ZARN_ARROW_CHECK(table->Validate());
  return table;
}

}  // namespace zarn
