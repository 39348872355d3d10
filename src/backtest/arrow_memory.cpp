/*
 * Picks the pool for whole batches on first use, keeps that choice for the process, and adds up
 * its bytes with the default pool's.
 */
#include "backtest/arrow_memory.hpp"

#include <arrow/memory_pool.h>

namespace zarn {

arrow::MemoryPool* whole_batch_memory_pool() {
  static arrow::MemoryPool* const pool = [] {
    arrow::MemoryPool* jemalloc = nullptr;
    return arrow::jemalloc_memory_pool(&jemalloc).ok() ? jemalloc : arrow::system_memory_pool();
  }();
  return pool;
}

int64_t arrow_bytes_in_use() {
  arrow::MemoryPool* const common = arrow::default_memory_pool();
  arrow::MemoryPool* const whole = whole_batch_memory_pool();
  // Both can be the same pool, whose bytes must count once.
  return common->bytes_allocated() + (whole == common ? 0 : whole->bytes_allocated());
}

}  // namespace zarn
