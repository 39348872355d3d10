#pragma once

#include <cstdint>

namespace zarn {

// Bytes of the C library's heap that are free for its next allocations but still the process's (resident, for the
// most part), or 0 where the library does not say.
int64_t heap_free_bytes();

}  // namespace zarn
