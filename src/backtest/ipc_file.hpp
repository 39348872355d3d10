#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include <arrow/result.h>

#include "helpers/error/result.hpp"

namespace arrow {
class Array;
class Field;
class RecordBatch;
class Schema;
namespace io {
class RandomAccessFile;
}
namespace ipc {
class RecordBatchFileReader;
}
}  // namespace arrow

namespace zarn {

// The data files the engine reads: Arrow IPC files, opened as regular files only (anything else fails at once, a
// FIFO included, with the system's message), read on the calling thread.
Result<std::shared_ptr<arrow::io::RandomAccessFile>> open_regular_file(const std::filesystem::path& path);

// One record batch, validated in full.
arrow::Result<std::shared_ptr<arrow::RecordBatch>> read_batch(arrow::ipc::RecordBatchFileReader& reader, int index);

// Fails, in the table library's wording, when a column declared non-nullable holds nulls.
Status check_non_null(const arrow::Array& column, const arrow::Field& field);

// The file's first columns against `expected`, by position and type (names and later columns are ignored), with the
// table library's own message for a mismatch; too few columns fail as "a <kind> file needs N columns". Every batch
// of an IPC file has the file's schema, so this holds for all of them.
Status check_columns(const arrow::Schema& file_schema, const std::shared_ptr<arrow::Schema>& expected, std::string_view kind);

}  // namespace zarn
