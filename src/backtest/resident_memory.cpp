/*
 * Picks at compile time one of three ways to measure resident memory: a Mach task query, a read of
 * procfs, or a constant 0 elsewhere.
 */
#include "backtest/resident_memory.hpp"

#if defined(__APPLE__)
#include <mach/mach.h>
#elif defined(__linux__)
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace zarn {

#if defined(__APPLE__)

int64_t resident_bytes() {
  mach_task_basic_info_data_t info{};
  mach_msg_type_number_t count = MACH_TASK_BASIC_INFO_COUNT;
  if (task_info(mach_task_self(), MACH_TASK_BASIC_INFO, reinterpret_cast<task_info_t>(&info), &count) !=
      KERN_SUCCESS) {
    return 0;
  }
  return static_cast<int64_t>(info.resident_size);
}

#elif defined(__linux__)

// The second figure of /proc/self/statm: resident pages. One read of a few dozen bytes, no allocation.
int64_t resident_bytes() {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  const ssize_t length = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (length <= 0) return 0;
  text[length] = '\0';
  char* after_size = nullptr;
  // Only the end pointer matters here: given "5000 1200 300" it stops after 5000, so the next call
  // skips the space and yields 1200 pages, 4915200 bytes at 4096 a page.
  std::strtoll(text, &after_size, 10);
  const long long pages = std::strtoll(after_size, nullptr, 10);
  return static_cast<int64_t>(pages) * ::sysconf(_SC_PAGESIZE);
}

#else

int64_t resident_bytes() { return 0; }

#endif

}  // namespace zarn
