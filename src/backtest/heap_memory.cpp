#include "backtest/heap_memory.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zarn {

#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 33)

// A walk of every arena's free lists: a few microseconds, a fraction of a millisecond in a heap of tens of
// thousands of free blocks.
int64_t heap_free_bytes() { return static_cast<int64_t>(mallinfo2().fordblks); }

#else

int64_t heap_free_bytes() { return 0; }

#endif

}  // namespace zarn
