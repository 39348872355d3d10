#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace zarn {

// A pipe for tests of code that writes to a file descriptor: the code writes to the write end, the test reads.
class Pipe {
 public:
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    read_end_ = fds[0];
    write_end_ = fds[1];
  }
  ~Pipe() {
    close_read_end();
    close_write_end();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  int write_end() const { return write_end_; }
  void close_read_end() { close(std::exchange(read_end_, -1)); }
  void close_write_end() { close(std::exchange(write_end_, -1)); }

  void set_write_blocking(bool blocking) {
    const int flags = fcntl(write_end_, F_GETFL);
    fcntl(write_end_, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
  }

  // Fills the pipe's buffer so that the next blocking write waits for a reader; returns the bytes written.
  size_t fill() {
    set_write_blocking(false);
    const std::string chunk(4096, '#');
    size_t filled = 0;
    for (ssize_t n; (n = ::write(write_end_, chunk.data(), chunk.size())) > 0;) filled += static_cast<size_t>(n);
    set_write_blocking(true);
    return filled;
  }

  std::string read_exactly(size_t size) {
    std::string text(size, '\0');
    for (size_t got = 0; got < size;) {
      const ssize_t n = ::read(read_end_, text.data() + got, size - got);
      if (n <= 0) return text.substr(0, got);
      got += static_cast<size_t>(n);
    }
    return text;
  }

  // Whatever has been written and not read yet, without waiting for more.
  std::string read_available() {
    fcntl(read_end_, F_SETFL, fcntl(read_end_, F_GETFL) | O_NONBLOCK);
    std::string text = read_until_closed();
    fcntl(read_end_, F_SETFL, fcntl(read_end_, F_GETFL) & ~O_NONBLOCK);
    return text;
  }

  std::string read_until_closed() {
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(read_end_, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
    return text;
  }

 private:
  int read_end_ = -1;
  int write_end_ = -1;
};

}  // namespace zarn
