/*
 * Pins the exact text render_log_line returns: a time to the second, a space, the mode, source and
 * level icons, " - ", the message and one newline. Each expectation compares the whole line, and
 * the icon tests vary one argument while holding the others fixed, so a mismatch points at one
 * icon. The times are fixed and carry their own offset, so the expected strings don't depend on
 * the current clock.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "context/log_line.hpp"

namespace zarn {
namespace {

constexpr Time kMorning{1704159000, 0, kExchangeOffset};  // 2024-01-02 09:30:00 +08:00

TEST(LogLine, IsTimestampSpaceIconsSeparatorMessageAndNewline) {
  EXPECT_EQ(render_log_line(kMorning, Mode::Backtest, LogSource::Strategy, LogLevel::Warn, "text"),
            "2024-01-02 09:30:00 📊🐺🚨 - text\n");
}

TEST(LogLine, ShowsTheModeIcon) {
  struct Case {
    Mode mode;
    std::string_view line;
  };
  constexpr Case kCases[] = {
      {Mode::Backtest, "2024-01-02 09:30:00 📊🐲📝 - m\n"},
      {Mode::Sandbox, "2024-01-02 09:30:00 🧪🐲📝 - m\n"},
      {Mode::Mainnet, "2024-01-02 09:30:00 🚀🐲📝 - m\n"},
  };
  for (const Case& c : kCases) EXPECT_EQ(render_log_line(kMorning, c.mode, LogSource::Engine, LogLevel::Info, "m"), c.line);
}

TEST(LogLine, ShowsTheSourceIcon) {
  EXPECT_EQ(render_log_line(kMorning, Mode::Backtest, LogSource::Engine, LogLevel::Debug, "m"),
            "2024-01-02 09:30:00 📊🐲🔍 - m\n");
  EXPECT_EQ(render_log_line(kMorning, Mode::Backtest, LogSource::Strategy, LogLevel::Debug, "m"),
            "2024-01-02 09:30:00 📊🐺🔍 - m\n");
}

TEST(LogLine, ShowsTheLevelIcon) {
  struct Case {
    LogLevel level;
    std::string_view line;
  };
  constexpr Case kCases[] = {
      {LogLevel::Trace, "2024-01-02 09:30:00 📊🐺🔗 - m\n"}, {LogLevel::Debug, "2024-01-02 09:30:00 📊🐺🔍 - m\n"},
      {LogLevel::Info, "2024-01-02 09:30:00 📊🐺📝 - m\n"},  {LogLevel::Warn, "2024-01-02 09:30:00 📊🐺🚨 - m\n"},
      {LogLevel::Error, "2024-01-02 09:30:00 📊🐺💥 - m\n"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(render_log_line(kMorning, Mode::Backtest, LogSource::Strategy, c.level, "m"), c.line);
  }
}

TEST(LogLine, ShowsTheTimeToTheSecondAtItsOwnOffset) {
  // The nanosecond part is dropped, not rounded: 999'999'999 still shows 09:30:00 rather than
  // 09:30:01.
  EXPECT_EQ(render_log_line({1704159000, 999'999'999, kExchangeOffset}, Mode::Backtest, LogSource::Engine,
                            LogLevel::Info, "m"),
            "2024-01-02 09:30:00 📊🐲📝 - m\n");
  // With offset 0 the same instant reads 01:30:00, eight hours earlier, so the offset held in the
  // time decides the clock shown.
  EXPECT_EQ(render_log_line({1704159000, 0, 0}, Mode::Backtest, LogSource::Engine, LogLevel::Info, "m"),
            "2024-01-02 01:30:00 📊🐲📝 - m\n");
  // 2024-01-01 16:00:00 UTC is already the next day at +08:00.
  EXPECT_EQ(render_log_line({1704124800, 0, kExchangeOffset}, Mode::Backtest, LogSource::Engine, LogLevel::Info, "m"),
            "2024-01-02 00:00:00 📊🐲📝 - m\n");
  // One second less than the case above, so the local date steps back along with the time.
  EXPECT_EQ(render_log_line({1704124799, 0, kExchangeOffset}, Mode::Backtest, LogSource::Engine, LogLevel::Info, "m"),
            "2024-01-01 23:59:59 📊🐲📝 - m\n");
}

TEST(LogLine, KeepsTheMessageAsItIs) {
  // Line breaks and a second " - " pass through unescaped, so one record can span several lines.
  EXPECT_EQ(render_log_line(kMorning, Mode::Backtest, LogSource::Strategy, LogLevel::Info, "a\nb\n\n 中文 - x"),
            "2024-01-02 09:30:00 📊🐺📝 - a\nb\n\n 中文 - x\n");
  // An empty message still leaves the separator and its trailing space before the newline.
  EXPECT_EQ(render_log_line(kMorning, Mode::Backtest, LogSource::Strategy, LogLevel::Info, ""),
            "2024-01-02 09:30:00 📊🐺📝 - \n");
}

}  // namespace
}  // namespace zarn
