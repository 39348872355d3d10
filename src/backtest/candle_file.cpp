#include "backtest/candle_file.hpp"

#include <sched.h>

#include <arrow/array/array_base.h>
#include <arrow/array/concatenate.h>
#include <arrow/array/util.h>
#include <arrow/ipc/reader.h>
#include <arrow/memory_pool.h>
#include <arrow/table.h>
#include <arrow/util/bit_util.h>
#include <arrow/util/parallel.h>
#include <arrow/util/thread_pool.h>

#include <algorithm>
#include <string>

#include "backtest/arrow_error.hpp"
#include "backtest/arrow_memory.hpp"
#include "backtest/ipc_file.hpp"
#include "types/base/codes.hpp"

namespace zarn {
namespace {

constexpr int kCandleColumns = 7;

// Smaller reads are made on the calling thread alone: sharing them out over Arrow's CPU pool costs thread wake-ups
// worth more than the decoding they would share. A file's size stands for the time column it holds, which is read
// before its row count is known.
constexpr int64_t kParallelRows = int64_t{1} << 15;
constexpr int64_t kParallelFileBytes = int64_t{1} << 19;


// `whole_batch`: the batches it decodes may be kept whole, uncopied, and so go to the pool for those.
arrow::Result<std::shared_ptr<arrow::ipc::RecordBatchFileReader>> open_reader(
    const std::shared_ptr<arrow::io::RandomAccessFile>& file, std::vector<int> columns, bool use_threads,
    bool whole_batch = false) {
  auto options = arrow::ipc::IpcReadOptions::Defaults();
  options.included_fields = std::move(columns);
  options.use_threads = use_threads;
  options.memory_pool = whole_batch ? whole_batch_memory_pool() : arrow::default_memory_pool();
  return arrow::ipc::RecordBatchFileReader::Open(file, options);
}

// The time column of every batch, read by `threads` tasks (on Arrow's CPU pool when more than one): each task reads
// a run of consecutive batches with a reader of its own, since a reader is not shared between threads. The error
// reported is that of the first failing batch. A file of one batch may have its times kept whole.
Result<arrow::ArrayVector> read_times(const std::shared_ptr<arrow::io::RandomAccessFile>& file, int batches,
                                      int threads) {
  const int tasks = std::min(batches, threads);
  arrow::ArrayVector times(batches);
  ZARN_ARROW_CHECK(arrow::internal::OptionalParallelFor(tasks > 1, tasks, [&](int task) -> arrow::Status {
    ARROW_ASSIGN_OR_RAISE(const auto reader, open_reader(file, {0}, false, batches == 1));
    const int end = static_cast<int>(int64_t{batches} * (task + 1) / tasks);
    for (int index = static_cast<int>(int64_t{batches} * task / tasks); index < end; ++index) {
      ARROW_ASSIGN_OR_RAISE(const auto batch, read_batch(*reader, index));
      times[index] = batch->column(0);
    }
    return arrow::Status::OK();
  }));
  return times;
}

// Whether keeping the column keeps nothing else: it starts at the start of its buffers, and each buffer is an
// allocation of its own no larger than the rows need, as a decompressed one is, rather than a view into a larger
// read of the file.
bool stands_alone(const arrow::Array& column) {
  const arrow::ArrayData& data = *column.data();
  if (data.offset != 0 || !data.child_data.empty() || data.dictionary != nullptr) return false;
  const int width = column.type()->byte_width();
  const int64_t needed[] = {arrow::bit_util::BytesForBits(data.length),
                            width > 0 ? data.length * width : arrow::bit_util::BytesForBits(data.length)};
  for (size_t index = 0; index < data.buffers.size(); ++index) {
    const auto& buffer = data.buffers[index];
    if (buffer == nullptr) continue;
    if (index > 1 || buffer->parent() != nullptr || !buffer->is_cpu() ||
        buffer->size() > arrow::bit_util::RoundUpToMultipleOf64(needed[index])) {
      return false;
    }
  }
  return true;
}

// The column pieces joined into one array, the pieces' own when there is just one that stands alone.
arrow::Result<std::shared_ptr<arrow::Array>> join(const arrow::ArrayVector& pieces, const arrow::DataType& type) {
  if (pieces.empty()) return arrow::MakeEmptyArray(type.GetSharedPtr());
  if (pieces.size() == 1 && stands_alone(*pieces.front())) return pieces.front();
  return arrow::Concatenate(pieces);
}

}  // namespace

int reading_threads() {
  cpu_set_t cores;
  const int pool = arrow::GetCpuThreadPoolCapacity();
  if (::sched_getaffinity(0, sizeof cores, &cores) != 0) return pool;
  return std::max(1, std::min(pool, CPU_COUNT(&cores)));
}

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

std::string data_file_name(Codes code) {
  std::string name(row(code).code);
  for (char& c : name) {
    if (c == '/' || c == ':') c = '_';
  }
  return name + ".feather";
}

std::filesystem::path candle_file_path(const std::filesystem::path& data_directory, Codes code) {
  return data_directory / (is_swap(code) ? "swap" : "spot") / data_file_name(code);
}

Result<CandleFile> CandleFile::open(const std::filesystem::path& path) {
  ZARN_TRY(auto file, open_regular_file(path));
  ZARN_ARROW_TRY(const auto whole, open_reader(file, {}, false));
  const auto time_schema = arrow::schema({candle_schema()->field(0)});
  const int batches = whole->num_record_batches();
  if (batches == 0) {
    ZARN_ARROW_TRY(auto empty, arrow::Table::MakeEmpty(time_schema));
    return CandleFile(nullptr, std::move(empty), {0});
  }
  ZARN_CHECK(check_columns(*whole->schema(), candle_schema(), "candle"));
  ZARN_ARROW_TRY(const int64_t file_bytes, file->GetSize());
  ZARN_TRY(const auto pieces, read_times(file, batches, file_bytes < kParallelFileBytes ? 1 : reading_threads()));
  std::vector<int64_t> batch_starts{0};
  batch_starts.reserve(batches + 1);
  for (const auto& piece : pieces) batch_starts.push_back(batch_starts.back() + piece->length());
  // One batch's times are used as read: they are either kept whole or copied when the rows are cut.
  ZARN_ARROW_TRY(const auto times, pieces.size() == 1 ? pieces.front() : arrow::Concatenate(pieces));
  ZARN_CHECK(check_non_null(*times, *time_schema->field(0)));
  return CandleFile(std::move(file), arrow::Table::Make(time_schema, {times}), std::move(batch_starts));
}

Result<std::shared_ptr<arrow::Table>> CandleFile::read_rows(int64_t first, int64_t count) const {
  const auto& schema = candle_schema();
  const int64_t end = first + count;
  // The batches holding rows [first, end), each cut to the rows it holds of them.
  std::vector<std::shared_ptr<arrow::RecordBatch>> pieces;
  const auto first_batch = std::upper_bound(batch_starts_.begin(), batch_starts_.end(), first) - 1;
  const bool parallel = count >= kParallelRows && reading_threads() > 1;
  const bool one_whole_batch = first_batch + 1 < batch_starts_.end() && *first_batch == first && first_batch[1] == end;
  ZARN_ARROW_TRY(const auto values, open_reader(file_, {1, 2, 3, 4, 5, 6}, parallel, one_whole_batch));
  for (auto start = first_batch; start + 1 < batch_starts_.end() && *start < end; ++start) {
    if (start[0] == start[1]) continue;  // an empty batch holds none of them
    ZARN_ARROW_TRY(const auto batch, read_batch(*values, static_cast<int>(start - batch_starts_.begin())));
    const int64_t from = std::max(first, *start);
    pieces.push_back(batch->Slice(from - *start, std::min(end, start[1]) - from));
  }
  // Each column is joined into one array (on Arrow's CPU pool when large): the time column from the times read at
  // opening. A column of one whole decoded batch is kept as it is.
  arrow::ArrayVector joined(kCandleColumns);
  const auto kept_times = times_->column(0)->Slice(first, count);
  ZARN_ARROW_CHECK(arrow::internal::OptionalParallelFor(parallel, kCandleColumns, [&](int position) -> arrow::Status {
    arrow::ArrayVector columns;
    if (position == 0) {
      columns = kept_times->chunks();
    } else {
      for (const auto& piece : pieces) columns.push_back(piece->column(position - 1));
    }
    ARROW_ASSIGN_OR_RAISE(joined[position], join(columns, *schema->field(position)->type()));
    return arrow::Status::OK();
  }));
  for (int position = 1; position < kCandleColumns; ++position) {
    ZARN_CHECK(check_non_null(*joined[position], *schema->field(position)));
  }
  auto table = arrow::Table::Make(schema, joined);
  ZARN_ARROW_CHECK(table->Validate());
  return table;
}

}  // namespace zarn
