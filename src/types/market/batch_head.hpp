#pragma once

#include <cstdint>
#include <memory>

namespace arrow {
class RecordBatch;
}

namespace zarn {

// The first `length` rows of `whole` (0 <= length <= its rows), over the same buffers. Making it costs one
// allocation whatever the number of columns: each column's slice is made the first time the column is read.
std::shared_ptr<arrow::RecordBatch> batch_head(std::shared_ptr<arrow::RecordBatch> whole, int64_t length);

}  // namespace zarn
