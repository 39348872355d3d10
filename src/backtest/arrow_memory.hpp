#pragma once

#include <cstdint>

namespace zarn {

// Bytes allocated from Arrow's default memory pool, which holds every loaded candle table and every history batch
// a strategy keeps.
int64_t arrow_bytes_in_use();

}  // namespace zarn
