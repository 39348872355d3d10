#include "backtest/arrow_memory.hpp"

#include <arrow/memory_pool.h>

namespace zarn {

int64_t arrow_bytes_in_use() { return arrow::default_memory_pool()->bytes_allocated(); }

}  // namespace zarn
