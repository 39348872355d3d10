#include "backtest/heap_trim.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zarn {

// glibc keeps the pages of freed blocks inside its heaps resident for reuse; malloc_trim(0) gives back every whole
// free page of every arena (a walk of the free lists, about half a millisecond for a heap of a hundred MiB).
// macOS's allocator and musl hand large freed blocks back themselves.
void return_free_heap_pages() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace zarn
