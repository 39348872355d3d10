/*
 * Checks the two directions between a Time and its calendar fields: wall_clock reads the fields at
 * the value's own offset, and time_from_wall_clock turns fields plus an offset back into the
 * instant. One table serves both directions, and strided loops then round-trip over the entire
 * range. The rejection table separates impossible fields, impossible offsets and moments outside
 * the range. A leap second stays second 59 with extra nanoseconds in the fields, and only the
 * written_ helpers show it as 60.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <tuple>

#include "helpers/time/wall_clock.hpp"

namespace zarn {

// GoogleTest calls this to print a WallClock in failure messages. It has to stand outside the
// unnamed namespace, because argument-dependent lookup searches the type's own namespace and does
// not look into unnamed ones nested in it.
void PrintTo(const WallClock& c, std::ostream* os) {
  *os << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":" << c.second << "."
      << c.nanos;
}

namespace {

constexpr int64_t kBeforeLeap = 1483228799;  // 2016-12-31 23:59:59 UTC

std::tuple<int64_t, uint32_t, int32_t> fields(const Time& t) { return {t.utc_seconds, t.nanos, t.offset}; }

// An instant and the fields it shows at its offset, readable in either direction.
struct ClockCase {
  Time time;
  WallClock clock;
};

// The range limits apply to the UTC instant, not to the local fields. The earliest second at
// offset -86399 therefore reads as year -262144, and the latest at +86399 as year 262143, one year
// outside on each side, and both must still convert back. 951782400 covers February 29 of 2000.
const ClockCase kClockCases[] = {
    {{1704159000, 0, kExchangeOffset}, {2024, 1, 2, 9, 30, 0, 0}},
    {{1704159000, 0, 0}, {2024, 1, 2, 1, 30, 0, 0}},
    {{1704159000, 0, -19800}, {2024, 1, 1, 20, 0, 0, 0}},
    {{1704159000, 0, 86399}, {2024, 1, 3, 1, 29, 59, 0}},
    {{0, 0, kExchangeOffset}, {1970, 1, 1, 8, 0, 0, 0}},
    {{-1, 999'999'999, 0}, {1969, 12, 31, 23, 59, 59, 999'999'999}},
    {{951782400, 5, 0}, {2000, 2, 29, 0, 0, 0, 5}},
    {{kBeforeLeap, 1'500'000'000, kExchangeOffset}, {2017, 1, 1, 7, 59, 59, 1'500'000'000}},
    {{kMinUtcSeconds, 0, -86399}, {-262144, 12, 31, 0, 0, 1, 0}},
    {{kMinUtcSeconds, 0, 0}, {-262143, 1, 1, 0, 0, 0, 0}},
    {{kMaxUtcSeconds, 999'999'999, 86399}, {262143, 1, 1, 23, 59, 58, 999'999'999}},
};

TEST(TimeWallClock, ReadsFieldsAtTheValuesOwnOffset) {
  for (const ClockCase& c : kClockCases) EXPECT_EQ(wall_clock(c.time), c.clock) << c.time.utc_seconds;
}

// Compares the offset as well, so the result must keep the one it was given and not fall back to
// UTC.
TEST(TimeWallClock, BuildsTheInstantFromFieldsAndOffset) {
  for (const ClockCase& c : kClockCases) {
    const Result<Time> time = time_from_wall_clock(c.clock, c.time.offset);
    ASSERT_TRUE(time.ok()) << time.error().message();
    EXPECT_EQ(fields(*time), fields(c.time));
  }
}

// Strides over the whole range at offsets of both signs, then densely over the years around year 0.
TEST(TimeWallClock, RoundTripsOverAWideSpan) {
  // Both extreme offsets, the exchange's, zero, and -34200, which is -09:30 and not a whole hour.
  constexpr int32_t kOffsets[] = {-86399, -34200, 0, kExchangeOffset, 86399};
  for (const int32_t offset : kOffsets) {
    // The stride is 11574 days plus 6407 seconds, so each step also lands on a different time of
    // day, and one offset takes about 16,500 steps.
    for (int64_t seconds = kMinUtcSeconds; seconds <= kMaxUtcSeconds; seconds += 1'000'000'007) {
      // floor_mod keeps the remainder non-negative for seconds before 1970. The largest product is
      // 999'999 * 999 = 998'999'001, which stays below a leap second.
      const Time time{seconds, static_cast<uint32_t>(floor_mod(seconds, 1'000'000) * 999), offset};
      const Result<Time> back = time_from_wall_clock(wall_clock(time), offset);
      ASSERT_TRUE(back.ok()) << back.error().message();
      ASSERT_EQ(fields(*back), fields(time));
    }
  }
  // Covers the years -2 to 2 and a few days more, where the sign of the year changes and year 0 is
  // a leap year. Steps of 3607 seconds visit nearly every hour and shift the minutes and seconds
  // each time.
  const int64_t near_year_zero = days_from_civil(-2, 1, 1) * kSecondsPerDay;
  for (int64_t seconds = near_year_zero; seconds < near_year_zero + 5 * 366 * kSecondsPerDay; seconds += 3607) {
    const Time time{seconds, 0, -34200};
    const Result<Time> back = time_from_wall_clock(wall_clock(time), time.offset);
    ASSERT_TRUE(back.ok()) << back.error().message();
    ASSERT_EQ(fields(*back), fields(time));
  }
}

// Nanoseconds of 1'000'000'000 or more are accepted only with second 59, and only below
// 2'000'000'000; a literal second 60 is refused. Messages repeat the fields as given, without
// normalising them. In the last two rows the fields are valid but the offset pushes the instant
// out: 23:59:59 at -01:00 is an hour later in UTC, and midnight at +00:01 is a minute earlier.
TEST(TimeWallClock, RejectsFieldsThatNameNoMoment) {
  struct Case {
    WallClock clock;
    int32_t offset;
    const char* message;
  };
  const Case kCases[] = {
      {{2024, 0, 1, 0, 0, 0, 0}, 0, "无效的日期时间: 2024-00-01 00:00:00.000000000"},
      {{2024, 13, 1, 0, 0, 0, 0}, 0, "无效的日期时间: 2024-13-01 00:00:00.000000000"},
      {{2024, 1, 0, 0, 0, 0, 0}, 0, "无效的日期时间: 2024-01-00 00:00:00.000000000"},
      {{2024, 2, 30, 0, 0, 0, 0}, 0, "无效的日期时间: 2024-02-30 00:00:00.000000000"},
      {{2023, 2, 29, 0, 0, 0, 0}, 0, "无效的日期时间: 2023-02-29 00:00:00.000000000"},
      {{2024, 4, 31, 0, 0, 0, 0}, 0, "无效的日期时间: 2024-04-31 00:00:00.000000000"},
      {{2024, 1, 1, 24, 0, 0, 0}, 0, "无效的日期时间: 2024-01-01 24:00:00.000000000"},
      {{2024, 1, 1, 0, 60, 0, 0}, 0, "无效的日期时间: 2024-01-01 00:60:00.000000000"},
      {{2024, 1, 1, 0, 0, 60, 0}, 0, "无效的日期时间: 2024-01-01 00:00:60.000000000"},
      {{2024, 1, 1, 0, 0, 58, 1'000'000'000}, 0, "无效的日期时间: 2024-01-01 00:00:58.1000000000"},
      {{2024, 1, 1, 0, 0, 59, 2'000'000'000}, 0, "无效的日期时间: 2024-01-01 00:00:59.2000000000"},
      {{-5, 1, 1, 0, 0, 0, 0}, 86400, "无效的时区偏移: 86400 秒"},
      {{2024, 1, 1, 0, 0, 0, 0}, -86400, "无效的时区偏移: -86400 秒"},
      {{262142, 12, 31, 23, 59, 59, 0}, -3600, "时间超出可表示范围: 262142-12-31 23:59:59.000000000 -01:00"},
      {{-262143, 1, 1, 0, 0, 0, 0}, 60, "时间超出可表示范围: -262143-01-01 00:00:00.000000000 +00:01"},
  };
  for (const Case& c : kCases) {
    const Result<Time> time = time_from_wall_clock(c.clock, c.offset);
    ASSERT_FALSE(time.ok()) << c.message;
    EXPECT_EQ(time.error().message(), c.message);
  }
}

// The raw fields keep 59 and 1'250'000'000; the helpers split that into 60 and 250'000'000 for
// writing. At 999'999'999, one nanosecond below the threshold, both values pass through unchanged.
TEST(TimeWallClock, LeapSecondReadsAsSecond60) {
  const WallClock leap{2016, 12, 31, 23, 59, 59, 1'250'000'000};
  EXPECT_TRUE(is_leap_second(leap));
  EXPECT_EQ(written_second(leap), 60u);
  EXPECT_EQ(written_nanos(leap), 250'000'000u);
  const WallClock ordinary{2016, 12, 31, 23, 59, 59, 999'999'999};
  EXPECT_FALSE(is_leap_second(ordinary));
  EXPECT_EQ(written_second(ordinary), 59u);
  EXPECT_EQ(written_nanos(ordinary), 999'999'999u);
}

}  // namespace
}  // namespace zarn
