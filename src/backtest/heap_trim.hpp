#pragma once

namespace zarn {

// Hands the pages of the C heap's free blocks back to the system, so that the process's resident memory shows
// what is still allocated. Does nothing where the C library has no such call.
void return_free_heap_pages();

}  // namespace zarn
