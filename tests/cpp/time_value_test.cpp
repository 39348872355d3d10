/*
 * Checks the arithmetic on Time, a count of UTC seconds plus nanoseconds that always run forward
 * from that second, with an offset used for display. Comparison, adding seconds and conversion to
 * and from 64-bit nanoseconds and milliseconds are each tested at the exact edge of their range
 * and one step beyond. Nanoseconds of 1'000'000'000 or more mark a leap second, and each operation
 * has its own rule for it. Results are compared through fields(), because == on Time looks at the
 * instant alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <tuple>

#include "helpers/time/time.hpp"

namespace zarn {
namespace {

// Used to reach the ends of the nanosecond conversion and to make naive additions overflow.
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
// 2016-12-31 23:59:59 UTC, the second before a leap second.
constexpr int64_t kBeforeLeap = 1483228799;

// Gathers all three members into a tuple so that one comparison also covers the offset, which ==
// on Time leaves out.
std::tuple<int64_t, uint32_t, int32_t> fields(const Time& t) { return {t.utc_seconds, t.nanos, t.offset}; }

// The limits are 00:00:00 on January 1 of year -262143 and 23:59:59 on December 31 of year 262142,
// both in UTC and both inclusive.
TEST(TimeValue, RepresentableRangeCoversYearsMinus262143To262142) {
  EXPECT_EQ(kMinUtcSeconds, -8334601228800);
  EXPECT_EQ(kMaxUtcSeconds, 8210266876799);
  EXPECT_TRUE(is_representable(kMinUtcSeconds));
  EXPECT_TRUE(is_representable(kMaxUtcSeconds));
  EXPECT_FALSE(is_representable(kMinUtcSeconds - 1));
  EXPECT_FALSE(is_representable(kMaxUtcSeconds + 1));
}

// Order goes by seconds first and nanoseconds second. The ordering is weak, not strong, because
// two equivalent values can still differ in their offset.
TEST(TimeValue, ComparesInstantsIgnoringOffset) {
  const Time at_utc{100, 5, 0};
  const Time same_instant_at_plus8{100, 5, kExchangeOffset};
  EXPECT_EQ(at_utc, same_instant_at_plus8);
  EXPECT_EQ(at_utc <=> same_instant_at_plus8, std::weak_ordering::equivalent);
  EXPECT_NE(at_utc, (Time{100, 6, 0}));
  EXPECT_LT((Time{100, 999'999'999, -3600}), (Time{101, 0, 3600}));
  EXPECT_LT((Time{100, 5, 0}), (Time{100, 6, 0}));
  // Nanoseconds add forward even before 1970: second -2 with 999'999'999 is one nanosecond earlier
  // than second -1.
  EXPECT_GT((Time{-1, 0, 0}), (Time{-2, 999'999'999, 0}));
  // A leap second lies after the second it follows and before the next one.
  const Time leap{kBeforeLeap, 1'500'000'000, 0};
  EXPECT_GT(leap, (Time{kBeforeLeap, 999'999'999, 0}));
  EXPECT_LT(leap, (Time{kBeforeLeap + 1, 0, 0}));
}

// The nanoseconds and the offset travel along unchanged, except when a leap second is left. From
// 23:59:60.5, moving forward 1 reaches 00:00:00.5, which is the stored second plus 1, but moving
// back 1 reaches 23:59:59.5, which is the stored second itself. Backward moves therefore land one
// stored second later than plain addition: -60 gives kBeforeLeap - 59. Adding 0 keeps the leap
// second as it is.
TEST(TimeValue, AddSeconds) {
  struct Case {
    Time start;
    int64_t seconds;
    Time expected;
  };
  const Case kCases[] = {
      {{1704159000, 5, kExchangeOffset}, 60, {1704159060, 5, kExchangeOffset}},
      {{1704159000, 5, -19800}, -86400, {1704072600, 5, -19800}},
      {{0, 0, 0}, -1, {-1, 0, 0}},
      {{kMaxUtcSeconds - 59, 7, 0}, 59, {kMaxUtcSeconds, 7, 0}},
      {{kMinUtcSeconds + 60, 7, 0}, -60, {kMinUtcSeconds, 7, 0}},
      // Leaving a leap second counts it as one of the seconds moved over.
      {{kBeforeLeap, 1'500'000'000, kExchangeOffset}, 1, {kBeforeLeap + 1, 500'000'000, kExchangeOffset}},
      {{kBeforeLeap, 1'500'000'000, kExchangeOffset}, 60, {kBeforeLeap + 60, 500'000'000, kExchangeOffset}},
      {{kBeforeLeap, 1'500'000'000, kExchangeOffset}, -1, {kBeforeLeap, 500'000'000, kExchangeOffset}},
      {{kBeforeLeap, 1'500'000'000, kExchangeOffset}, -60, {kBeforeLeap - 59, 500'000'000, kExchangeOffset}},
      {{kBeforeLeap, 1'500'000'000, kExchangeOffset}, 0, {kBeforeLeap, 1'500'000'000, kExchangeOffset}},
      {{kMaxUtcSeconds, 1'000'000'000, 0}, -1, {kMaxUtcSeconds, 0, 0}},
  };
  for (const Case& c : kCases) {
    // Names the start and the step in any failure below, since the tuples alone would not tell
    // which row failed.
    SCOPED_TRACE(testing::Message() << c.start.utc_seconds << " + " << c.seconds);
    const Result<Time> moved = add_seconds(c.start, c.seconds);
    ASSERT_TRUE(moved.ok()) << moved.error().message();
    EXPECT_EQ(fields(*moved), fields(c.expected));
  }
}

// The error shows the untouched start, at its own offset, and the requested step. Adding kInt64Min
// to second -1 does not even fit in 64 bits, so the range has to be checked without first forming
// that sum; it must come back as an error like the others.
TEST(TimeValue, AddSecondsFailsOutsideTheRange) {
  struct Case {
    Time start;
    int64_t seconds;
    const char* message;
  };
  const Case kCases[] = {
      {{kMaxUtcSeconds, 0, 0}, 1, "时间超出可表示范围: 262142-12-31 23:59:59 +00:00 加 1 秒"},
      {{kMaxUtcSeconds, 1'000'000'000, 0}, 1, "时间超出可表示范围: 262142-12-31 23:59:60 +00:00 加 1 秒"},
      {{kMinUtcSeconds, 0, 0}, -1, "时间超出可表示范围: -262143-01-01 00:00:00 +00:00 加 -1 秒"},
      {{0, 0, kExchangeOffset}, kInt64Max,
       "时间超出可表示范围: 1970-01-01 08:00:00 +08:00 加 9223372036854775807 秒"},
      {{-1, 0, 0}, kInt64Min, "时间超出可表示范围: 1969-12-31 23:59:59 +00:00 加 -9223372036854775808 秒"},
      {{kMaxUtcSeconds, 1'000'000'000, 0}, kInt64Min,
       "时间超出可表示范围: 262142-12-31 23:59:60 +00:00 加 -9223372036854775808 秒"},
  };
  for (const Case& c : kCases) {
    const Result<Time> moved = add_seconds(c.start, c.seconds);
    ASSERT_FALSE(moved.ok()) << c.message;
    EXPECT_EQ(moved.error().message(), c.message);
  }
}

// The lowest row is a trap for multiplying first: -9223372037 seconds alone is below kInt64Min in
// nanoseconds, and only the added 145'224'192 brings the total back to exactly kInt64Min. Leap
// seconds simply carry over, so second 1 with 1'500'000'000 becomes 2'500'000'000, the same number
// as second 2 with 500'000'000.
TEST(TimeValue, TimeToNanos) {
  struct Case {
    Time time;
    int64_t nanos;
  };
  constexpr Case kCases[] = {
      {{0, 0, kExchangeOffset}, 0},
      {{-1, 999'999'999, 0}, -1},
      {{-1, 0, 0}, -1'000'000'000},
      {{1704159000, 123'456'789, kExchangeOffset}, 1704159000'123'456'789},
      {{-9223372037, 145'224'192, 0}, kInt64Min},
      {{9223372036, 854'775'807, 0}, kInt64Max},
      // A leap second's nanoseconds run on into the next second.
      {{1, 1'500'000'000, 0}, 2'500'000'000},
      {{-1, 1'500'000'000, 0}, 500'000'000},
      {{9223372035, 1'854'775'807, 0}, kInt64Max},
  };
  for (const Case& c : kCases) {
    const Result<int64_t> nanos = time_to_nanos(c.time);
    ASSERT_TRUE(nanos.ok()) << nanos.error().message();
    EXPECT_EQ(*nanos, c.nanos);
  }
}

// The first two rows lie one nanosecond outside each end of the 64-bit range. The other two are
// valid Time values, which shows that Time reaches much further than its nanosecond form.
TEST(TimeValue, TimeToNanosFailsOutsideTheSigned64BitRange) {
  struct Case {
    Time time;
    const char* message;
  };
  constexpr Case kCases[] = {
      {{-9223372037, 145'224'191, 0}, "时间转纳秒失败: 1677-09-21 00:12:43.145224191 +00:00"},
      {{9223372036, 854'775'808, kExchangeOffset}, "时间转纳秒失败: 2262-04-12 07:47:16.854775808 +08:00"},
      {{kMaxUtcSeconds, 0, 0}, "时间转纳秒失败: 262142-12-31 23:59:59 +00:00"},
      {{kMinUtcSeconds, 0, 0}, "时间转纳秒失败: -262143-01-01 00:00:00 +00:00"},
  };
  for (const Case& c : kCases) {
    const Result<int64_t> nanos = time_to_nanos(c.time);
    ASSERT_FALSE(nanos.ok()) << c.message;
    EXPECT_EQ(nanos.error().message(), c.message);
  }
}

// Division rounds down, not toward zero, so that the nanoseconds stay non-negative: -1 becomes
// second -1 with 999'999'999, and -1'000'000'001 becomes second -2 with 999'999'999. The function
// returns a plain Time because the whole 64-bit range, about 292 years either side of 1970, is
// representable. Converting back must give the same count.
TEST(TimeValue, NanosToTimeFloorsIntoSecondsAtPlus8) {
  struct Case {
    int64_t nanos;
    int64_t utc_seconds;
    uint32_t subsecond;
  };
  constexpr Case kCases[] = {
      {0, 0, 0},
      {-1, -1, 999'999'999},
      {1'000'000'000, 1, 0},
      {-1'000'000'000, -1, 0},
      {-1'000'000'001, -2, 999'999'999},
      {1704159000'123'456'789, 1704159000, 123'456'789},
      {kInt64Min, -9223372037, 145'224'192},
      {kInt64Max, 9223372036, 854'775'807},
  };
  for (const Case& c : kCases) {
    const Time time = nanos_to_time(c.nanos);
    EXPECT_EQ(fields(time), std::make_tuple(c.utc_seconds, c.subsecond, kExchangeOffset)) << c.nanos;
    const Result<int64_t> back = time_to_nanos(time);
    ASSERT_TRUE(back.ok()) << c.nanos;
    EXPECT_EQ(*back, c.nanos);
  }
}

// The same rounding down at millisecond scale: -1001 is second -2 plus 999 ms. The last rows are
// the final millisecond and the first one of the representable range.
TEST(TimeValue, MillisToTimeFloorsIntoSecondsAtPlus8) {
  struct Case {
    int64_t millis;
    int64_t utc_seconds;
    uint32_t subsecond;
  };
  constexpr Case kCases[] = {
      {0, 0, 0},
      {-1, -1, 999'000'000},
      {-1000, -1, 0},
      {-1001, -2, 999'000'000},
      {1704159000'123, 1704159000, 123'000'000},
      {kMaxUtcSeconds * 1000 + 999, kMaxUtcSeconds, 999'000'000},
      {kMinUtcSeconds * 1000, kMinUtcSeconds, 0},
  };
  for (const Case& c : kCases) {
    const Result<Time> time = millis_to_time(c.millis);
    ASSERT_TRUE(time.ok()) << time.error().message();
    EXPECT_EQ(fields(*time), std::make_tuple(c.utc_seconds, c.subsecond, kExchangeOffset)) << c.millis;
  }
}

// Milliseconds in 64 bits reach beyond the range of Time, so unlike the nanosecond version this
// one can fail. The first two inputs are one millisecond past each end.
TEST(TimeValue, MillisToTimeFailsOutsideTheRepresentableRange) {
  constexpr int64_t kCases[] = {kMaxUtcSeconds * 1000 + 1000, kMinUtcSeconds * 1000 - 1, kInt64Max, kInt64Min};
  for (const int64_t millis : kCases) {
    const Result<Time> time = millis_to_time(millis);
    ASSERT_FALSE(time.ok()) << millis;
    EXPECT_EQ(time.error().message(), "无效的时间戳: " + std::to_string(millis));
  }
  // Repeats one case with its digits written out, so the expected number does not depend on
  // std::to_string.
  EXPECT_EQ(millis_to_time(kInt64Max).error().message(), "无效的时间戳: 9223372036854775807");
}

}  // namespace
}  // namespace zarn
