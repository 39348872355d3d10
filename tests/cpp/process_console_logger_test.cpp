/*
 * Swaps descriptor 1 for a pipe, runs log calls against the process-wide console logger and
 * compares what came through. A body runs in a child process under EXPECT_EXIT, which packs its
 * flags and the captured text into one string, writes it to standard error and exits with 0. The
 * parent then matches that string exactly, so a missing, extra or reordered line fails the test.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "context/log.hpp"
#include "helpers/log/console_logger.hpp"
#include "test_pipe.hpp"

namespace zarn {
namespace {

// Runs `body` with file descriptor 1 pointing into a pipe; returns what reached the descriptor meanwhile.
std::string capture_standard_output(const std::function<void()>& body) {
  // Text still held in the stdio buffer would otherwise be flushed into the pipe and counted as
  // output of the body.
  std::fflush(stdout);
  Pipe out;
  const int saved = dup(STDOUT_FILENO);
  dup2(out.write_end(), STDOUT_FILENO);
  body();
  // Lines must reach the descriptor before this point, which is why the bodies flush the logger
  // last. The pipe's own write end is still open, so reading has to stop at what is available
  // instead of waiting for end of file.
  dup2(saved, STDOUT_FILENO);
  close(saved);
  return out.read_available();
}

// A started logger lives until the process ends, so every test runs its body in a fresh child process. The child
// reports what it saw on its standard error, which the test compares as a whole.
class ProcessConsoleLogger : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  static void exit_with_report(const std::string& report) {
    std::fputs(report.c_str(), stderr);
    std::exit(0);
  }
  static std::string yes_no(bool value) { return value ? "yes" : "no"; }

  static constexpr Time kMorning{1704159000, 0, kExchangeOffset};  // 2024-01-02 09:30:00 +08:00
};

TEST_F(ProcessConsoleLogger, DropsLinesBeforeItIsStarted) {
  EXPECT_EXIT(
      {
        ContextData context;
        context.time = kMorning;
        bool flushed = false;
        const std::string written = capture_standard_output([&] {
          submit_console_line("submitted\n");
          // The next test shows Warn passing the strategy threshold, so the absence of this Error
          // line comes from the logger not running.
          log(context, LogSource::Strategy, LogLevel::Error, "logged");
          flushed = flush_console_logger().ok();
        });
        exit_with_report("started " + yes_no(console_logger_started()) + ", flushed " + yes_no(flushed) +
                         ", written:\n" + written);
      },
      testing::ExitedWithCode(0), testing::Eq("started no, flushed yes, written:\n"));
}

TEST_F(ProcessConsoleLogger, WritesTheLinesThatPassTheirThresholdToStandardOutput) {
  EXPECT_EXIT(
      {
        ContextData context;
        context.time = kMorning;
        bool started = false;
        bool started_again = false;
        bool flushed = false;
        const std::string written = capture_standard_output([&] {
          started = start_console_logger().ok();
          // A second start also reports success, and the lines below still appear once.
          started_again = start_console_logger().ok();
          submit_console_line("plain\n");
          log(context, LogSource::Engine, LogLevel::Debug, "below the engine threshold");
          log(context, LogSource::Engine, LogLevel::Info, "engine");
          log(context, LogSource::Strategy, LogLevel::Debug, "below the strategy threshold");
          log(context, LogSource::Strategy, LogLevel::Warn, "strategy\nsecond line");
          // The threshold is read from the context at the time of the call: the same source and
          // level was dropped a few lines above.
          context.log_level.engine = LogLevel::Debug;
          log(context, LogSource::Engine, LogLevel::Debug, "engine debug");
          flushed = flush_console_logger().ok();
        });
        exit_with_report("started " + yes_no(started) + ", again " + yes_no(started_again) + ", running " +
                         yes_no(console_logger_started()) + ", flushed " + yes_no(flushed) + ", written:\n" +
                         written);
      },
      testing::ExitedWithCode(0),
      testing::Eq("started yes, again yes, running yes, flushed yes, written:\n"
                  "plain\n"
                  "2024-01-02 09:30:00 📊🐲📝 - engine\n"
                  "2024-01-02 09:30:00 📊🐺🚨 - strategy\nsecond line\n"
                  "2024-01-02 09:30:00 📊🐲🔍 - engine debug\n"));
}

}  // namespace
}  // namespace zarn
