/*
 * Forwards each operation to the wrapped file and keeps no position or closed flag of its own. The
 * asynchronous reads do the same blocking ReadAt as the synchronous ones, then wrap its outcome in
 * a future that is already finished.
 */
#include "backtest/caller_thread_file.hpp"

#include <arrow/buffer.h>
#include <arrow/util/future.h>

namespace zarn {

using BufferResult = arrow::Result<std::shared_ptr<arrow::Buffer>>;

arrow::Status CallerThreadFile::Close() { return file_->Close(); }
bool CallerThreadFile::closed() const { return file_->closed(); }
arrow::Result<int64_t> CallerThreadFile::Tell() const { return file_->Tell(); }
arrow::Status CallerThreadFile::Seek(int64_t position) { return file_->Seek(position); }
arrow::Result<int64_t> CallerThreadFile::GetSize() { return file_->GetSize(); }

// Reads from the file's current position, which Seek sets and each such read advances.
arrow::Result<int64_t> CallerThreadFile::Read(int64_t nbytes, void* out) { return file_->Read(nbytes, out); }
BufferResult CallerThreadFile::Read(int64_t nbytes) { return file_->Read(nbytes); }

// Positioned reads carry their own offset, so readers on several threads can share one file, as
// they do when read_times splits the batches into tasks.
arrow::Result<int64_t> CallerThreadFile::ReadAt(int64_t position, int64_t nbytes, bool allow_short_read, void* out) {
  return file_->ReadAt(position, nbytes, allow_short_read, out);
}
arrow::Result<int64_t> CallerThreadFile::ReadAt(int64_t position, int64_t nbytes, void* out) {
  return file_->ReadAt(position, nbytes, out);
}
BufferResult CallerThreadFile::ReadAt(int64_t position, int64_t nbytes, bool allow_short_read) {
  return file_->ReadAt(position, nbytes, allow_short_read);
}
BufferResult CallerThreadFile::ReadAt(int64_t position, int64_t nbytes) { return file_->ReadAt(position, nbytes); }

// The IOContext is ignored: the read is over before the future is returned, so there is nothing
// left to schedule or cancel.
arrow::Future<std::shared_ptr<arrow::Buffer>> CallerThreadFile::ReadAsync(const arrow::io::IOContext&,
                                                                         int64_t position, int64_t nbytes,
                                                                         bool allow_short_read) {
  // MakeFinished takes the whole arrow::Result, so a failed read becomes a failed future and the
  // caller meets the error when it looks at the result.
  return arrow::Future<std::shared_ptr<arrow::Buffer>>::MakeFinished(
      file_->ReadAt(position, nbytes, allow_short_read));
}
arrow::Future<std::shared_ptr<arrow::Buffer>> CallerThreadFile::ReadAsync(const arrow::io::IOContext&,
                                                                         int64_t position, int64_t nbytes) {
  return arrow::Future<std::shared_ptr<arrow::Buffer>>::MakeFinished(file_->ReadAt(position, nbytes));
}

// Passed on because the base class's version does nothing, and the read-ahead hint would be lost.
arrow::Status CallerThreadFile::WillNeed(const std::vector<arrow::io::ReadRange>& ranges) {
  return file_->WillNeed(ranges);
}

}  // namespace zarn
