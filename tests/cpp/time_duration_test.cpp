/*
 * Checks how a span in nanoseconds is split greedily into units, from years down to nanoseconds,
 * with zero parts left out. Only days, months and years take a plural ending.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string_view>

#include "helpers/time/duration.hpp"

namespace zarn {
namespace {

constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kDay = 86'400 * kSecond;
// A month is 30.44 days and a year 365.25, so twelve months are 2592 seconds longer than a year.
// The months left after taking out whole years therefore stop at 11.
constexpr int64_t kMonth = 2'630'016 * kSecond;
constexpr int64_t kYear = 31'557'600 * kSecond;

struct DurationCase {
  int64_t nanos;
  std::string_view text;
};

TEST(FormatDuration, ShowsTheNonZeroPartsFromTheLargestUnitDown) {
  constexpr DurationCase kCases[] = {
      {0, "0s"},
      {1, "1ns"},
      {999, "999ns"},
      {1'000, "1us"},
      {1'001, "1us 1ns"},
      {1'000'000, "1ms"},
      {2'005'310'012, "2s 5ms 310us 12ns"},
      {kSecond, "1s"},
      {59 * kSecond + 999'999'999, "59s 999ms 999us 999ns"},
      {60 * kSecond, "1m"},
      {3'600 * kSecond, "1h"},
      {3'661 * kSecond, "1h 1m 1s"},
      {3'600 * kSecond + 7, "1h 7ns"},
      {kDay - 1, "23h 59m 59s 999ms 999us 999ns"},
  };
  for (const DurationCase& c : kCases) EXPECT_EQ(format_duration(std::chrono::nanoseconds(c.nanos)), c.text);
}

TEST(FormatDuration, PutsYearsMonthsAndDaysInFrontFromOneDayOn) {
  // 365 days fall short of a year: 11 months take 28'930'176 s, and the remaining 2'605'824 s are
  // 30 days 3h 50m 24s.
  constexpr DurationCase kCases[] = {
      {kDay, "1day"},
      {kDay + 1, "1day 1ns"},
      {2 * kDay, "2days"},
      {30 * kDay, "30days"},
      {kMonth - 1, "30days 10h 33m 35s 999ms 999us 999ns"},
      {kMonth, "1month"},
      {3 * kMonth + 2 * kDay + 4 * 60 * kSecond, "3months 2days 4m"},
      {365 * kDay, "11months 30days 3h 50m 24s"},
      {kYear - kSecond, "11months 30days 9h 50m 23s"},
      {kYear, "1year"},
      {2 * kYear + kMonth + kDay, "2years 1month 1day"},
      {std::numeric_limits<int64_t>::max(), "292years 3months 7days 16h 6m 28s 854ms 775us 807ns"},
  };
  for (const DurationCase& c : kCases) EXPECT_EQ(format_duration(std::chrono::nanoseconds(c.nanos)), c.text);
}

TEST(FormatDuration, ShowsANegativeSpanAsZero) {
  EXPECT_EQ(format_duration(std::chrono::nanoseconds(-1)), "0s");
  // The lowest span has no positive counterpart in 64 bits, so negating it would overflow.
  EXPECT_EQ(format_duration(std::chrono::nanoseconds::min()), "0s");
}

}  // namespace
}  // namespace zarn
