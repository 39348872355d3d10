#pragma once

#include <arrow/io/file.h>
#include <arrow/io/interfaces.h>

#include <memory>
#include <vector>

namespace zarn {

// A file whose asynchronous reads are made at once on the calling thread. Arrow's IPC reader reads its footer and
// batches asynchronously, and a plain file hands each such read to Arrow's I/O thread pool: a round trip between
// threads per read, which costs more than opening and decoding a day of candles. Every read goes to the wrapped
// file, so what it returns, errors included, is the file's own.
class CallerThreadFile final : public arrow::io::RandomAccessFile {
 public:
  explicit CallerThreadFile(std::shared_ptr<arrow::io::ReadableFile> file) : file_(std::move(file)) {}

  arrow::Status Close() override;
  bool closed() const override;
  arrow::Result<int64_t> Tell() const override;
  arrow::Status Seek(int64_t position) override;
  arrow::Result<int64_t> GetSize() override;

  arrow::Result<int64_t> Read(int64_t nbytes, void* out) override;
  arrow::Result<std::shared_ptr<arrow::Buffer>> Read(int64_t nbytes) override;
  arrow::Result<int64_t> ReadAt(int64_t position, int64_t nbytes, bool allow_short_read, void* out) override;
  arrow::Result<int64_t> ReadAt(int64_t position, int64_t nbytes, void* out) override;
  arrow::Result<std::shared_ptr<arrow::Buffer>> ReadAt(int64_t position, int64_t nbytes,
                                                       bool allow_short_read) override;
  arrow::Result<std::shared_ptr<arrow::Buffer>> ReadAt(int64_t position, int64_t nbytes) override;
  arrow::Future<std::shared_ptr<arrow::Buffer>> ReadAsync(const arrow::io::IOContext& context, int64_t position,
                                                          int64_t nbytes, bool allow_short_read) override;
  arrow::Future<std::shared_ptr<arrow::Buffer>> ReadAsync(const arrow::io::IOContext& context, int64_t position,
                                                          int64_t nbytes) override;
  arrow::Status WillNeed(const std::vector<arrow::io::ReadRange>& ranges) override;

 private:
  std::shared_ptr<arrow::io::ReadableFile> file_;
};

}  // namespace zarn
