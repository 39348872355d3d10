#include "backtest/ipc_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <arrow/array/array_base.h>
#include <arrow/array/util.h>
#include <arrow/io/file.h>
#include <arrow/ipc/reader.h>
#include <arrow/record_batch.h>
#include <arrow/table.h>
#include <arrow/type.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include "backtest/arrow_error.hpp"
#include "backtest/caller_thread_file.hpp"

namespace zarn {
namespace {

Error system_error(int code) { return Error(std::system_category().message(code)); }

}  // namespace

// Opened here rather than by Arrow so that a missing or unreadable file reports the system's own message. The open
// does not wait (a FIFO with no writer would block it for ever), and only a regular file is read: the reader needs
// to seek to the footer, which the system refuses on a pipe, socket or device with ESPIPE.
Result<std::shared_ptr<arrow::io::RandomAccessFile>> open_regular_file(const std::filesystem::path& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return system_error(errno);
  struct stat info {};
  int refusal = ::fstat(descriptor, &info) != 0 ? errno : 0;
  if (refusal == 0 && !S_ISREG(info.st_mode)) refusal = S_ISDIR(info.st_mode) ? EISDIR : ESPIPE;
  // Reads of a regular file never wait anyway; the flag goes so that the reader sees an ordinary descriptor.
  if (refusal == 0 && ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) refusal = errno;
  if (refusal != 0) {
    ::close(descriptor);
    return system_error(refusal);
  }
  ZARN_ARROW_TRY(auto file, arrow::io::ReadableFile::Open(descriptor));
  return std::make_shared<CallerThreadFile>(std::move(file));
}

// Buffer sizes and offsets come from the file; a corrupt batch must fail here rather than be read out of bounds
// later.
arrow::Result<std::shared_ptr<arrow::RecordBatch>> read_batch(arrow::ipc::RecordBatchFileReader& reader, int index) {
  ARROW_ASSIGN_OR_RAISE(auto batch, reader.ReadRecordBatch(index));
  ARROW_RETURN_NOT_OK(batch->ValidateFull());
  return batch;
}

Status check_non_null(const arrow::Array& column, const arrow::Field& field) {
  if (column.null_count() == 0) return Status::success();
  return Error("Invalid: column '" + field.name() + "' is declared non-nullable but holds " +
               std::to_string(column.null_count()) + " nulls");
}


Status check_columns(const arrow::Schema& file_schema, const std::shared_ptr<arrow::Schema>& expected, std::string_view kind) {
  const int needed = expected->num_fields();
  const int columns = file_schema.num_fields();
  if (columns < needed) {
    return Error("Invalid: a " + std::string(kind) + " file needs " + std::to_string(needed) +
                 " columns, this one has " + std::to_string(columns));
  }
  const auto& fields = expected->fields();
  if (std::equal(fields.begin(), fields.end(), file_schema.fields().begin(),
                 [](const auto& wanted, const auto& file) { return wanted->type()->Equals(*file->type()); })) {
    return Status::success();
  }
  // A mismatch: the message is that of a table made of the file's types under the expected schema.
  arrow::ArrayVector empty(needed);
  for (int position = 0; position < needed; ++position) {
    ZARN_ARROW_TRY(empty[position], arrow::MakeEmptyArray(file_schema.field(position)->type()));
  }
  ZARN_ARROW_CHECK(arrow::Table::Make(expected, empty)->Validate());
  return Status::success();
}

}  // namespace zarn
