/*
 * Fills buffers with random bytes, falling back from one source to the next. The kernel sources
 * report failure as a Status; fill_os_random drops that error and lets the next source overwrite
 * the whole buffer, including any part already filled. The last source computes its bytes from
 * clocks and process state, so it has no failure to report.
 */
#include "helpers/id/os_random.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>

namespace zarn {
namespace {

std::string errno_text() { return std::generic_category().message(errno); }

Status read_all(int fd, const char* path, std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t got = ::read(fd, out.data() + filled, out.size() - filled);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got == 0) {
      // A zero return means end of file; retrying it could loop forever.
      return Error(std::string(path) + " ended after " + std::to_string(filled) + " of " +
                   std::to_string(out.size()) + " bytes");
    } else if (errno != EINTR) {
      return Error(std::string("cannot read ") + path + ": " + errno_text());
    }
  }
  return Status::success();
}

std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
  z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
  return z ^ (z >> 31);
}

}  // namespace

Status read_getrandom(std::span<std::uint8_t> out) {
  // Large requests and signals can end a call early; keep asking for the rest.
  std::size_t filled = 0;
  while (filled < out.size()) {
    // With flags 0 the call waits until the kernel's generator is initialised.
    const ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (errno != EINTR) {
      return Error("getrandom failed: " + errno_text());
    }
  }
  return Status::success();
}

Status read_device(const char* path, std::span<std::uint8_t> out) {
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error(std::string("cannot open ") + path + ": " + errno_text());
  // Any error text is built before close, which could change errno.
  Status status = read_all(fd, path, out);
  ::close(fd);
  return status;
}

void fill_clock_mixed(std::span<std::uint8_t> out) {
  // The counter varies the seed even when two calls read the same clock values.
  static std::atomic<std::uint64_t> calls{0};
  const auto ticks = [](auto clock) {
    return static_cast<std::uint64_t>(clock.now().time_since_epoch().count());
  };
  int stack_marker = 0;
  // The shift moves the steady clock's fast-changing low bits into the seed's upper half.
  std::uint64_t state = ticks(std::chrono::system_clock{}) ^ (ticks(std::chrono::steady_clock{}) << 32) ^
                        (static_cast<std::uint64_t>(::getpid()) << 16) ^
                        (calls.fetch_add(1, std::memory_order_relaxed) * 0xd6e8feb86659fd93) ^
                        reinterpret_cast<std::uintptr_t>(&stack_marker);
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // One word serves eight bytes, lowest byte first: a 10-byte buffer draws two words and uses
    // two bytes of the second.
    if (i % 8 == 0) word = splitmix64(state);
    out[i] = static_cast<std::uint8_t>(word >> (8 * (i % 8)));
  }
}

void fill_os_random(std::span<std::uint8_t> out) {
  if (read_getrandom(out).ok()) return;
  if (read_device("/dev/urandom", out).ok()) return;
  fill_clock_mixed(out);
}

}  // namespace zarn
