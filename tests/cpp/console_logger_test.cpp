#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "helpers/log/console_logger.hpp"
#include "test_pipe.hpp"

namespace zarn {
namespace {

std::unique_ptr<ConsoleLogger> start_logger(int fd, size_t capacity) {
  Result<std::unique_ptr<ConsoleLogger>> logger = ConsoleLogger::start(fd, capacity);
  EXPECT_TRUE(logger.ok());
  return logger.ok() ? std::move(logger).value() : nullptr;
}

std::string numbered_line(int i) { return "line " + std::to_string(i) + " of the run\n"; }

TEST(ConsoleLogger, WritesLinesUnchanged) {
  Pipe out;
  const std::string lines[] = {"first\n", "two\nlines\n", "no newline", "", std::string("nul\0byte\n", 9),
                               "中文 📊🐺🚨\n"};
  std::string expected;
  auto logger = start_logger(out.write_end(), 4);
  for (const std::string& line : lines) {
    logger->submit(line);
    expected += line;
  }
  ASSERT_TRUE(logger->flush().ok());
  EXPECT_EQ(out.read_available(), expected);
}

TEST(ConsoleLogger, FlushWaitsForEveryLineSubmittedBeforeIt) {
  Pipe out;
  const size_t filler = out.fill();
  auto logger = start_logger(out.write_end(), 128);
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    logger->submit(numbered_line(i));
    expected += numbered_line(i);
  }
  std::future<Status> flushed = std::async(std::launch::async, [&] { return logger->flush(); });
  // The writer is stuck on the full pipe, so the flush cannot have been answered.
  EXPECT_EQ(flushed.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);

  EXPECT_EQ(out.read_exactly(filler), std::string(filler, '#'));
  EXPECT_TRUE(flushed.get().ok());
  EXPECT_EQ(out.read_available(), expected);
}

// A flush answered earlier covers only the lines before it: lines submitted since make the next flush wait.
TEST(ConsoleLogger, FlushAfterAnAnsweredOneWaitsForTheLinesSubmittedSince) {
  Pipe out;
  auto logger = start_logger(out.write_end(), 128);
  logger->submit("before\n");
  ASSERT_TRUE(logger->flush().ok());
  EXPECT_EQ(out.read_available(), "before\n");
  EXPECT_TRUE(logger->flush().ok());

  const size_t filler = out.fill();
  logger->submit("after\n");
  std::future<Status> flushed = std::async(std::launch::async, [&] { return logger->flush(); });
  EXPECT_EQ(flushed.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  EXPECT_EQ(out.read_exactly(filler), std::string(filler, '#'));
  EXPECT_TRUE(flushed.get().ok());
  EXPECT_EQ(out.read_available(), "after\n");
}

TEST(ConsoleLogger, KeepsSubmissionOrderWhileMoreLinesWaitThanTheQueueHolds) {
  Pipe out;
  const size_t filler = out.fill();
  auto logger = start_logger(out.write_end(), 1024);
  std::string expected;
  for (int i = 0; i < 5000; ++i) expected += numbered_line(i);

  // With the output stalled the submitter fills the queue and then waits for room.
  std::future<Status> submitted = std::async(std::launch::async, [&] {
    for (int i = 0; i < 5000; ++i) logger->submit(numbered_line(i));
    Status status = logger->flush();
    out.close_write_end();
    return status;
  });
  EXPECT_EQ(out.read_exactly(filler), std::string(filler, '#'));
  EXPECT_EQ(out.read_until_closed(), expected);
  EXPECT_TRUE(submitted.get().ok());
}

TEST(ConsoleLogger, WaitsForRoomOnANonBlockingOutput) {
  Pipe out;
  const size_t filler = out.fill();
  out.set_write_blocking(false);
  auto logger = start_logger(out.write_end(), 4096);
  std::string expected;
  for (int i = 0; i < 2000; ++i) {
    logger->submit(numbered_line(i));
    expected += numbered_line(i);
  }
  std::future<Status> flushed = std::async(std::launch::async, [&] {
    Status status = logger->flush();
    out.close_write_end();
    return status;
  });
  // The full pipe refuses every write at once; the writer must wait for room, not give the lines up.
  EXPECT_EQ(flushed.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);

  EXPECT_EQ(out.read_exactly(filler), std::string(filler, '#'));
  EXPECT_EQ(out.read_until_closed(), expected);
  EXPECT_TRUE(flushed.get().ok());
}

TEST(ConsoleLogger, WritesWhatIsStillQueuedWhenDestroyed) {
  Pipe out;
  std::string expected;
  {
    auto logger = start_logger(out.write_end(), 8);
    for (int i = 0; i < 50; ++i) {
      logger->submit(numbered_line(i));
      expected += numbered_line(i);
    }
  }
  EXPECT_EQ(out.read_available(), expected);
}

TEST(ConsoleLogger, ReportsAWriteFailureAtTheNextFlushAndKeepsWriting) {
  // SIGPIPE keeps its default action: the writer must see the closed pipe as a failed write, not die of it.
  Pipe out;
  auto logger = start_logger(out.write_end(), 4);
  out.close_read_end();
  logger->submit("lost\n");
  const Status failed = logger->flush();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "写入标准输出失败: Broken pipe");
  EXPECT_TRUE(logger->flush().ok()) << "a failure is reported once";

  // Point the logger's descriptor at a working pipe: the writer is still serving.
  Pipe next;
  ASSERT_EQ(dup2(next.write_end(), out.write_end()), out.write_end());
  logger->submit("after\n");
  EXPECT_TRUE(logger->flush().ok());
  EXPECT_EQ(next.read_available(), "after\n");
}

TEST(ConsoleLogger, ReportsAnInvalidDescriptor) {
  auto logger = start_logger(-1, 4);
  logger->submit("lost\n");
  const Status failed = logger->flush();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "写入标准输出失败: Bad file descriptor");
}

Status interrupted() { return Error("interrupted"); }

// A flush on an output nobody reads would wait for ever; an interrupt ends the wait, whether the flush marker is
// still waiting for room in the queue (capacity 2) or already waits for its answer. The lines stay queued.
TEST(ConsoleLogger, FlushOnAStalledOutputEndsWhenInterruptedAndKeepsTheLines) {
  Pipe out;
  const size_t filler = out.fill();
  auto logger = start_logger(out.write_end(), 2);
  logger->submit("first\n");
  logger->submit("second\n");
  const Status status = logger->flush(interrupted);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message(), "interrupted");

  EXPECT_EQ(out.read_exactly(filler), std::string(filler, '#'));
  EXPECT_TRUE(logger->flush().ok());
  EXPECT_EQ(out.read_available(), "first\nsecond\n");
}

TEST(ConsoleLogger, ASubmitWaitingForRoomIsDroppedWhenInterrupted) {
  Pipe out;
  const size_t filler = out.fill();
  auto logger = start_logger(out.write_end(), 1);
  logger->submit("first\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the writer takes it and stalls on the pipe
  logger->submit("second\n", interrupted);                     // fills the queue
  logger->submit("third\n", interrupted);                      // finds no room and gives up
  EXPECT_EQ(out.read_exactly(filler), std::string(filler, '#'));
  EXPECT_TRUE(logger->flush().ok());
  EXPECT_EQ(out.read_available(), "first\nsecond\n");
}

TEST(ConsoleLogger, FlushWithNothingSubmittedSucceeds) {
  Pipe out;
  auto logger = start_logger(out.write_end(), 4);
  EXPECT_TRUE(logger->flush().ok());
  EXPECT_EQ(out.read_available(), "");
}

}  // namespace
}  // namespace zarn
