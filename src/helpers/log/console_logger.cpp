#include "helpers/log/console_logger.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

namespace zarn {

Result<std::unique_ptr<ConsoleLogger>> ConsoleLogger::start(int fd, size_t capacity) {
  try {
    return std::unique_ptr<ConsoleLogger>(new ConsoleLogger(fd, capacity));
  } catch (const std::system_error& e) {
    return Error(std::string("无法启动控制台日志线程: ") + e.what());
  }
}

ConsoleLogger::ConsoleLogger(int fd, size_t capacity) : fd_(fd), capacity_(capacity) {
  queue_.reserve(capacity);
  writer_ = std::thread([this] { run(); });
}

ConsoleLogger::~ConsoleLogger() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  has_records_.notify_one();
  writer_.join();
}

namespace {

// How long a flush waits before it asks again whether it was interrupted.
constexpr std::chrono::milliseconds kInterruptPoll{10};

}  // namespace

void ConsoleLogger::submit(std::string line, InterruptCheck interrupted) {
  (void)push(std::move(line), interrupted);  // an interrupted line is dropped; the check keeps the interrupt
}

Status ConsoleLogger::flush(InterruptCheck interrupted) {
  {
    // Every line so far came before a marker already answered, which reported any failure of its write: a new
    // marker would only cost the writer a wake-up and this thread a wait.
    std::lock_guard lock(mutex_);
    if (lines_queued_ == lines_answered_) return Status::success();
  }
  std::promise<Status> written;
  std::future<Status> status = written.get_future();
  // The marker owns the promise, so the writer never touches an object of this frame after answering, and an
  // interrupted flush may leave it behind.
  ZARN_CHECK(push(std::move(written), interrupted));
  if (interrupted != nullptr) {
    while (status.wait_for(kInterruptPoll) != std::future_status::ready) ZARN_CHECK(interrupted());
  }
  return status.get();
}

Status ConsoleLogger::push(Record record, InterruptCheck interrupted) {
  bool was_empty;
  {
    std::unique_lock lock(mutex_);
    const auto has_room = [this] { return queue_.size() < capacity_; };
    if (interrupted == nullptr) {
      has_room_.wait(lock, has_room);
    } else {
      while (!has_room_.wait_for(lock, kInterruptPoll, has_room)) {
        // Asked without the lock: the check may run Python code, which may log.
        lock.unlock();
        ZARN_CHECK(interrupted());
        lock.lock();
      }
    }
    was_empty = queue_.empty();
    if (std::holds_alternative<std::string>(record)) ++lines_queued_;
    queue_.push_back(std::move(record));
  }
  // The writer sleeps only on an empty queue, so only the first record of a batch needs to wake it.
  if (was_empty) has_records_.notify_one();
  return Status::success();
}

void ConsoleLogger::run() {
  // Signals belong to the threads that asked for them (Python handles them in its main thread). With SIGPIPE
  // blocked, a closed output shows up as a failed write instead of ending the process.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);

  std::vector<Record> batch;
  batch.reserve(capacity_);
  for (;;) {
    bool was_full;
    {
      std::unique_lock lock(mutex_);
      has_records_.wait(lock, [this] { return !queue_.empty() || stopping_; });
      if (queue_.empty()) return;
      was_full = queue_.size() >= capacity_;
      batch.swap(queue_);
    }
    if (was_full) has_room_.notify_all();
    write_batch(batch);
    batch.clear();
  }
}

void ConsoleLogger::write_batch(std::vector<Record>& batch) {
  for (Record& record : batch) {
    if (const std::string* line = std::get_if<std::string>(&record)) {
      ++lines_taken_;
      try {
        buffer_ += *line;
      } catch (const std::bad_alloc&) {
        // No room to gather the line with the others: it goes out on its own, after them.
        write_buffer();
        write_out(*line);
      }
      continue;
    }
    write_buffer();
    Status status = failure_ ? Status(std::move(*failure_)) : Status::success();
    failure_.reset();
    {
      std::lock_guard lock(mutex_);
      lines_answered_ = lines_taken_;
    }
    std::get<std::promise<Status>>(record).set_value(std::move(status));
  }
  write_buffer();
}

void ConsoleLogger::write_buffer() {
  write_out(buffer_);
  buffer_.clear();
}

void ConsoleLogger::write_out(std::string_view text) {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(fd_, data, left);
    if (written >= 0) {
      data += written;
      left -= static_cast<size_t>(written);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // An output left in non-blocking mode by another program: wait for room rather than drop lines.
      pollfd output{fd_, POLLOUT, 0};
      ::poll(&output, 1, -1);
    } else if (errno != EINTR) {
      if (!failure_) failure_ = Error("写入标准输出失败: " + std::generic_category().message(errno));
      break;
    }
  }
}

namespace {

constexpr size_t kProcessQueueCapacity = 1024;

// A mutex rather than a once-flag so that a start that failed is tried again by the next run.
std::mutex start_mutex;
std::atomic<ConsoleLogger*> process_logger{nullptr};
std::atomic<ConsoleLogger::InterruptCheck> submit_interrupted{nullptr};

// A forked child inherits the logger but not its writer thread, so its first flush would wait forever: the child
// starts afresh instead, leaving the inherited logger (whose lock may have been held at the fork) untouched.
void forget_inherited_logger() { process_logger.store(nullptr, std::memory_order_relaxed); }

}  // namespace

Status start_console_logger(ConsoleLogger::InterruptCheck interrupted) {
  submit_interrupted.store(interrupted, std::memory_order_relaxed);
  std::lock_guard lock(start_mutex);
  if (console_logger_started()) return Status::success();
  ZARN_TRY(std::unique_ptr<ConsoleLogger> logger, ConsoleLogger::start(STDOUT_FILENO, kProcessQueueCapacity));
  static std::once_flag fork_handler;
  std::call_once(fork_handler, [] { pthread_atfork(nullptr, nullptr, forget_inherited_logger); });
  // Never destroyed: its writer serves the process until it ends.
  process_logger.store(logger.release(), std::memory_order_release);
  return Status::success();
}

bool console_logger_started() { return process_logger.load(std::memory_order_acquire) != nullptr; }

void submit_console_line(std::string line) {
  if (ConsoleLogger* logger = process_logger.load(std::memory_order_acquire)) {
    logger->submit(std::move(line), submit_interrupted.load(std::memory_order_relaxed));
  }
}

Status flush_console_logger(ConsoleLogger::InterruptCheck interrupted) {
  ConsoleLogger* logger = process_logger.load(std::memory_order_acquire);
  return logger ? logger->flush(interrupted) : Status::success();
}

}  // namespace zarn
