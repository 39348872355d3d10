#pragma once

#include <cstdint>

namespace arrow {
class MemoryPool;
}

namespace zarn {

// The pool a record batch is decoded into when the load keeps it whole, uncopied: Arrow's jemalloc pool (the C
// library's allocator in a build without it). pyarrow's default pool, mimalloc, takes about a fifth more than
// allocations of a few hundred KiB (a month of one column) ask for, which a kept table would hold for as long as
// the run. Batches that are cut or joined are decoded into the default pool, whose reuse of the pages it keeps makes
// those passing buffers cheap.
arrow::MemoryPool* whole_batch_memory_pool();

// Bytes allocated from Arrow's default pool and from the pool of batches kept whole, which together hold every
// loaded candle table and every history batch a strategy keeps.
int64_t arrow_bytes_in_use();

}  // namespace zarn
