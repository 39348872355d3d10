/*
 * Checks the text made from a time value, in a full form with fraction and offset and in a shorter
 * form for log lines. A time holds UTC seconds, nanoseconds and an offset in seconds; the offset
 * is added before the date and clock are worked out, so it can change the day or even the year.
 * Nanoseconds of 1'000'000'000 or more stand for a leap second.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "helpers/time/display.hpp"

namespace zarn {
namespace {

constexpr int64_t kBeforeLeap = 1483228799;  // 2016-12-31 23:59:59 UTC

constexpr int64_t utc(int32_t year, uint32_t month, uint32_t day, int64_t second_of_day = 0) {
  return days_from_civil(year, month, day) * kSecondsPerDay + second_of_day;
}

struct DisplayCase {
  Time time;
  std::string_view shown;
};

TEST(TimeDisplay, ShowsFractionsWithTheFewestOf3_6Or9Digits) {
  // Digits are added in groups of three until nothing is lost, and zeros inside a group stay:
  // 120'000 ns needs six digits and shows as .000120, half a second as .500.
  constexpr DisplayCase kCases[] = {
      {{1704159000, 0, kExchangeOffset}, "2024-01-02 09:30:00 +08:00"},
      {{1704159000, 500'000'000, kExchangeOffset}, "2024-01-02 09:30:00.500 +08:00"},
      {{1704159000, 123'000'000, kExchangeOffset}, "2024-01-02 09:30:00.123 +08:00"},
      {{1704159000, 1'000'000, kExchangeOffset}, "2024-01-02 09:30:00.001 +08:00"},
      {{1704159000, 123'456'000, kExchangeOffset}, "2024-01-02 09:30:00.123456 +08:00"},
      {{1704159000, 120'000, kExchangeOffset}, "2024-01-02 09:30:00.000120 +08:00"},
      {{1704159000, 1'000, kExchangeOffset}, "2024-01-02 09:30:00.000001 +08:00"},
      {{1704159000, 1, kExchangeOffset}, "2024-01-02 09:30:00.000000001 +08:00"},
      {{1704159000, 999'999'999, kExchangeOffset}, "2024-01-02 09:30:00.999999999 +08:00"},
  };
  for (const DisplayCase& c : kCases) EXPECT_EQ(display(c.time), c.shown);
}

TEST(TimeDisplay, ShowsTheWallClockAtTheValuesOffset) {
  // An offset of 20730 is 5 h 45 min 30 s: the clock moves by all of it, from 01:30:00 to
  // 07:15:30, though the label stops at minutes. The sign comes from the whole offset, so -30
  // shows as -00:00.
  constexpr DisplayCase kCases[] = {
      {{1704159000, 0, 0}, "2024-01-02 01:30:00 +00:00"},
      {{1704159000, 0, -19800}, "2024-01-01 20:00:00 -05:30"},
      {{1704159000, 0, -3600}, "2024-01-02 00:30:00 -01:00"},
      {{1704159000, 0, 86399}, "2024-01-03 01:29:59 +23:59"},
      {{1704159000, 0, -86399}, "2024-01-01 01:30:01 -23:59"},
      {{1704159000, 0, 20730}, "2024-01-02 07:15:30 +05:45"},  // seconds of an offset are not shown
      {{0, 0, -30}, "1969-12-31 23:59:30 -00:00"},
  };
  for (const DisplayCase& c : kCases) EXPECT_EQ(display(c.time), c.shown);
}

TEST(TimeDisplay, PadsYearsToFourDigitsAndShowsLeapSecondsAs60) {
  // The minus sign is not counted among the four digits. At the lower limit a negative offset
  // leads to year -262144, one before the earliest UTC year.
  constexpr DisplayCase kCases[] = {
      {{utc(0, 1, 1), 0, 0}, "0000-01-01 00:00:00 +00:00"},
      {{utc(5, 3, 1), 0, 0}, "0005-03-01 00:00:00 +00:00"},
      {{utc(-1, 12, 31, 3661), 0, 0}, "-0001-12-31 01:01:01 +00:00"},
      {{utc(-12345, 6, 7), 0, 0}, "-12345-06-07 00:00:00 +00:00"},
      {{utc(12345, 6, 7), 0, 0}, "12345-06-07 00:00:00 +00:00"},
      {{kMinUtcSeconds, 0, -86399}, "-262144-12-31 00:00:01 -23:59"},
      {{kMaxUtcSeconds, 999'999'999, 0}, "262142-12-31 23:59:59.999999999 +00:00"},
      {{kBeforeLeap, 1'000'000'000, 0}, "2016-12-31 23:59:60 +00:00"},
      {{kBeforeLeap, 1'000'000'001, kExchangeOffset}, "2017-01-01 07:59:60.000000001 +08:00"},
  };
  for (const DisplayCase& c : kCases) EXPECT_EQ(display(c.time), c.shown);
}

TEST(TimeDisplay, LogTimestampWritesDateAndTimeOnly) {
  // The fraction is cut off, not rounded, so a leap second and a half still ends in 60.
  constexpr DisplayCase kCases[] = {
      {{1704159000, 123'456'789, kExchangeOffset}, "2024-01-02 09:30:00"},
      {{1704159000, 0, 0}, "2024-01-02 01:30:00"},
      {{1704159000, 0, -19800}, "2024-01-01 20:00:00"},
      {{kBeforeLeap, 1'500'000'000, kExchangeOffset}, "2017-01-01 07:59:60"},
      {{utc(5, 3, 1), 0, 0}, "0005-03-01 00:00:00"},
      {{utc(-1, 12, 31, 3661), 0, 0}, "-0001-12-31 01:01:01"},
      {{kMinUtcSeconds, 0, -86399}, "-262144-12-31 00:00:01"},  // the longest
      {{kMaxUtcSeconds, 0, 86399}, "262143-01-01 23:59:58"},
  };
  for (const DisplayCase& c : kCases) {
    char out[kLogTimestampCapacity];
    // The filler shows where writing stopped: the function adds no terminator, and callers must
    // use the returned length.
    std::memset(out, 'x', sizeof out);
    const size_t length = write_log_timestamp(c.time, out);
    EXPECT_EQ(std::string_view(out, length), c.shown);
    // Must hold before the next line reads out[length]. The longest text has 22 characters, so the
    // buffer needs at least 23.
    ASSERT_LT(length, sizeof out);
    EXPECT_EQ(out[length], 'x') << "wrote past the text";
  }
}

}  // namespace
}  // namespace zarn
