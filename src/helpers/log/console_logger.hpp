#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "helpers/error/result.hpp"

namespace zarn {

// Writes finished lines to a file descriptor from one background thread, so that the thread that logs pays only
// for a queue insertion. Lines are written unchanged and in submission order; lines that wait together go out in
// one write. The queue holds at most `capacity` records; submitting to a full queue waits for room. The writer
// takes no lock but its own and touches nothing outside this object.
class ConsoleLogger {
 public:
  // Starts the writer thread (capacity at least 1); fails when the system refuses a thread.
  static Result<std::unique_ptr<ConsoleLogger>> start(int fd, size_t capacity);

  // Writes every line still queued, then stops and joins the writer.
  ~ConsoleLogger();
  ConsoleLogger(const ConsoleLogger&) = delete;
  ConsoleLogger& operator=(const ConsoleLogger&) = delete;

  // Asked every few milliseconds while a flush or a submit waits; an error it returns (an interrupt) ends the
  // wait. Without one the wait is unconditional.
  using InterruptCheck = Status (*)();

  // Queues a line, waiting while the queue is full; an interrupt during the wait drops the line.
  void submit(std::string line, InterruptCheck interrupted = nullptr);

  // Waits until every line submitted before it has been written. Returns the first write failure since the
  // previous flush; a failure loses the lines of that write but never stops the writer. An output that nobody
  // reads can make the wait endless, so `interrupted` may end it: the lines stay queued and go out later. With no
  // line submitted since the last flush the writer answered, it returns at once.
  Status flush(InterruptCheck interrupted = nullptr);

 private:
  // A line to write, or a flush marker that is answered once everything before it has been written.
  using Record = std::variant<std::string, std::promise<Status>>;

  ConsoleLogger(int fd, size_t capacity);
  Status push(Record record, InterruptCheck interrupted);
  void run();
  void write_batch(std::vector<Record>& batch);
  void write_buffer();
  void write_out(std::string_view text);

  const int fd_;
  const size_t capacity_;

  std::mutex mutex_;
  std::condition_variable has_records_;
  std::condition_variable has_room_;
  std::vector<Record> queue_;  // guarded by mutex_
  bool stopping_ = false;      // guarded by mutex_
  uint64_t lines_queued_ = 0;    // guarded by mutex_
  uint64_t lines_answered_ = 0;  // guarded by mutex_: the lines before the latest marker answered

  // The writer thread's own state.
  uint64_t lines_taken_ = 0;  // lines taken from the queue so far
  std::string buffer_;
  std::optional<Error> failure_;

  std::thread writer_;
};

// The process's console logger on standard output (file descriptor 1, whatever Python's sys.stdout points to),
// with a queue of 1024 records. The first successful call starts it; it then lives, and its writer runs, until the
// process ends. Later calls return success at once. A failed start is reported and tried again by the next call.
// `interrupted` (kept from the latest call) is asked while a line waits for room in a full queue; the line is
// dropped when it reports an error, so the check must keep the interrupt for its caller to raise.
Status start_console_logger(ConsoleLogger::InterruptCheck interrupted = nullptr);
bool console_logger_started();

// Queues a line for standard output; discarded silently while the logger has not been started.
void submit_console_line(std::string line);

// Waits until every line submitted so far has been written, or until `interrupted` reports an error; success at
// once while the logger has not been started.
Status flush_console_logger(ConsoleLogger::InterruptCheck interrupted = nullptr);

}  // namespace zarn
