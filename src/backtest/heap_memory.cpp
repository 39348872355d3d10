#include "backtest/heap_memory.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#if __GLIBC_PREREQ(2, 33)
#define ZARN_HAS_MALLINFO2 1
#endif
#endif

namespace zarn {

#if defined(ZARN_HAS_MALLINFO2)

// A walk of every arena's free lists: a few microseconds, a fraction of a millisecond in a heap of tens of
// thousands of free blocks.
int64_t heap_free_bytes() { return static_cast<int64_t>(mallinfo2().fordblks); }

#else

int64_t heap_free_bytes() { return 0; }

#endif

}  // namespace zarn
