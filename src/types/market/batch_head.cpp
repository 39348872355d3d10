#include "types/market/batch_head.hpp"

#include <arrow/array.h>
#include <arrow/record_batch.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zarn {
namespace {

// A batch of the first rows of another, read every minute by strategies that mostly look at one or two columns:
// the columns' slices wait for their first reader, and a read-only batch may be read from several threads, so
// they are made under a lock. Once a vector has been handed out whole it is complete and never changes again.
class HeadBatch final : public arrow::RecordBatch {
 public:
  HeadBatch(std::shared_ptr<arrow::RecordBatch> whole, int64_t length)
      : arrow::RecordBatch(whole->schema(), length), whole_(std::move(whole)) {}

  std::shared_ptr<arrow::ArrayData> column_data(int i) const override {
    std::lock_guard lock(mutex_);
    return data_at(i);
  }

  const arrow::ArrayDataVector& column_data() const override {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < num_columns(); ++i) data_at(i);
    return data_;
  }

  std::shared_ptr<arrow::Array> column(int i) const override {
    std::lock_guard lock(mutex_);
    return array_at(i);
  }

  const std::vector<std::shared_ptr<arrow::Array>>& columns() const override {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < num_columns(); ++i) array_at(i);
    return arrays_;
  }

  // What makes a new batch works on the columns all sliced, as an ordinary batch.
  using arrow::RecordBatch::AddColumn;  // the overload by name, which makes the field and calls the one below
  arrow::Result<std::shared_ptr<arrow::RecordBatch>> AddColumn(
      int i, const std::shared_ptr<arrow::Field>& field, const std::shared_ptr<arrow::Array>& column) const override {
    return sliced()->AddColumn(i, field, column);
  }
  arrow::Result<std::shared_ptr<arrow::RecordBatch>> SetColumn(
      int i, const std::shared_ptr<arrow::Field>& field, const std::shared_ptr<arrow::Array>& column) const override {
    return sliced()->SetColumn(i, field, column);
  }
  arrow::Result<std::shared_ptr<arrow::RecordBatch>> RemoveColumn(int i) const override {
    return sliced()->RemoveColumn(i);
  }
  std::shared_ptr<arrow::RecordBatch> ReplaceSchemaMetadata(
      const std::shared_ptr<const arrow::KeyValueMetadata>& metadata) const override {
    return sliced()->ReplaceSchemaMetadata(metadata);
  }
  std::shared_ptr<arrow::RecordBatch> Slice(int64_t offset, int64_t length) const override {
    return sliced()->Slice(offset, length);
  }

  const std::shared_ptr<arrow::Device::SyncEvent>& GetSyncEvent() const override { return whole_->GetSyncEvent(); }
  arrow::DeviceAllocationType device_type() const override { return whole_->device_type(); }

 private:
  // Called with the lock held.
  const std::shared_ptr<arrow::ArrayData>& data_at(int i) const {
    if (data_.empty()) data_.resize(static_cast<size_t>(num_columns()));
    std::shared_ptr<arrow::ArrayData>& data = data_[static_cast<size_t>(i)];
    if (!data) data = whole_->column_data(i)->Slice(0, num_rows_);
    return data;
  }

  const std::shared_ptr<arrow::Array>& array_at(int i) const {
    if (arrays_.empty()) arrays_.resize(static_cast<size_t>(num_columns()));
    std::shared_ptr<arrow::Array>& array = arrays_[static_cast<size_t>(i)];
    if (!array) array = arrow::MakeArray(data_at(i));
    return array;
  }

  std::shared_ptr<arrow::RecordBatch> sliced() const {
    return arrow::RecordBatch::Make(schema_, num_rows_, column_data());
  }

  std::shared_ptr<arrow::RecordBatch> whole_;
  mutable std::mutex mutex_;
  mutable arrow::ArrayDataVector data_;
  mutable std::vector<std::shared_ptr<arrow::Array>> arrays_;
};

}  // namespace

std::shared_ptr<arrow::RecordBatch> batch_head(std::shared_ptr<arrow::RecordBatch> whole, int64_t length) {
  return std::make_shared<HeadBatch>(std::move(whole), length);
}

}  // namespace zarn
