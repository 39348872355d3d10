/*
 * Checks str_to_time, which reads a timestamp of fixed layout as wall-clock time at +08:00. A text
 * containing '-' is taken as the dashed form and any other as the compact form, and its byte
 * length then decides how many fields it carries; missing fields take their lowest value.
 * Successful parses are checked through display, or by raw seconds and nanoseconds. The error
 * tables fix which complaint wins: length first, then characters and field ranges from left to
 * right, and last whether the day exists in its month.
 */
#include <gtest/gtest.h>

#include <string>
#include <span>
#include <string_view>

#include "helpers/time/display.hpp"
#include "helpers/time/parse.hpp"

namespace zarn {
namespace {

// A text to parse and how its result must be displayed. Comparing the displayed form checks the
// fields and the offset in one string.
struct ParseCase {
  std::string_view text;
  std::string_view shown;  // display form of the result
};

// Each row adds one field, giving lengths 7, 10, 13, 16, 19 and 23. Absent month days become 01
// and absent clock fields 0, so "2024-01" means the first midnight of January.
TEST(TimeParse, CompletesEveryDashedLength) {
  constexpr ParseCase kCases[] = {
      {"2024-01", "2024-01-01 00:00:00 +08:00"},
      {"2024-01-15", "2024-01-15 00:00:00 +08:00"},
      {"2024-01-15 09", "2024-01-15 09:00:00 +08:00"},
      {"2024-01-15 09:30", "2024-01-15 09:30:00 +08:00"},
      {"2024-01-15 09:30:15", "2024-01-15 09:30:15 +08:00"},
      {"2024-01-15 09:30:15.123", "2024-01-15 09:30:15.123 +08:00"},
  };
  for (const ParseCase& c : kCases) {
    const Result<Time> time = str_to_time(c.text);
    ASSERT_TRUE(time.ok()) << c.text << ": " << time.error().message();
    EXPECT_EQ(display(*time), c.shown) << c.text;
  }
}

// The same completion without separators, at lengths 4, 6, 8, 10, 12, 14 and 17. The last step
// adds three digits at once, because milliseconds are accepted only as a full group.
TEST(TimeParse, CompletesEveryCompactLength) {
  constexpr ParseCase kCases[] = {
      {"2024", "2024-01-01 00:00:00 +08:00"},
      {"202403", "2024-03-01 00:00:00 +08:00"},
      {"20240115", "2024-01-15 00:00:00 +08:00"},
      {"2024011509", "2024-01-15 09:00:00 +08:00"},
      {"202401150930", "2024-01-15 09:30:00 +08:00"},
      {"20240115093015", "2024-01-15 09:30:15 +08:00"},
      {"20240115093015123", "2024-01-15 09:30:15.123 +08:00"},
  };
  for (const ParseCase& c : kCases) {
    const Result<Time> time = str_to_time(c.text);
    ASSERT_TRUE(time.ok()) << c.text << ": " << time.error().message();
    EXPECT_EQ(display(*time), c.shown) << c.text;
  }
}

// Covers the first and last four-digit years and February 29 in 2000, a century year that is a
// leap year because 400 divides it. Second 60 is accepted in any minute, as 09:30:60.250 shows;
// nothing checks it against the real leap seconds.
TEST(TimeParse, AcceptsBoundariesLeapDaysAndLeapSeconds) {
  constexpr ParseCase kCases[] = {
      {"0000-01-01", "0000-01-01 00:00:00 +08:00"},
      {"00000101", "0000-01-01 00:00:00 +08:00"},
      {"9999-12-31 23:59:59.999", "9999-12-31 23:59:59.999 +08:00"},
      {"99991231235959999", "9999-12-31 23:59:59.999 +08:00"},
      {"2024-02-29", "2024-02-29 00:00:00 +08:00"},
      {"2000-02-29 12", "2000-02-29 12:00:00 +08:00"},
      {"2024-01-15 00:00:00.001", "2024-01-15 00:00:00.001 +08:00"},
      {"2017-01-01 07:59:60", "2017-01-01 07:59:60 +08:00"},
      {"20240115093060250", "2024-01-15 09:30:60.250 +08:00"},
  };
  for (const ParseCase& c : kCases) {
    const Result<Time> time = str_to_time(c.text);
    ASSERT_TRUE(time.ok()) << c.text << ": " << time.error().message();
    EXPECT_EQ(display(*time), c.shown) << c.text;
  }
}

// Checks the stored numbers without going through display. Midnight at +08:00 is 28800 seconds
// earlier in UTC, so 1970-01-01 08:00 is second 0 and year 0 starts 28800 seconds before its UTC
// midnight.
TEST(TimeParse, ReadsTheWallClockAtPlus8) {
  struct Case {
    std::string_view text;
    Time expected;
  };
  const Case kCases[] = {
      {"2024-01-15", {1705248000, 0, kExchangeOffset}},  // 2024-01-14 16:00:00 UTC
      {"20240115", {1705248000, 0, kExchangeOffset}},
      {"2024-01", {1704038400, 0, kExchangeOffset}},
      {"2024", {1704038400, 0, kExchangeOffset}},
      {"1970-01-01 08:00:00.500", {0, 500'000'000, kExchangeOffset}},
      {"0000-01-01", {days_from_civil(0, 1, 1) * kSecondsPerDay - 28800, 0, kExchangeOffset}},
      // The leap second after 2016-12-31 23:59:59 UTC: that second with more than a second of nanoseconds.
      {"2017-01-01 07:59:60.250", {1483228799, 1'250'000'000, kExchangeOffset}},
  };
  for (const Case& c : kCases) {
    const Result<Time> time = str_to_time(c.text);
    ASSERT_TRUE(time.ok()) << c.text << ": " << time.error().message();
    // The members are compared one by one because == on Time ignores the offset and would let a
    // wrong one pass.
    EXPECT_EQ(time->utc_seconds, c.expected.utc_seconds) << c.text;
    EXPECT_EQ(time->nanos, c.expected.nanos) << c.text;
    EXPECT_EQ(time->offset, kExchangeOffset) << c.text;
  }
}

struct ErrorCase {
  std::string_view text;
  std::string_view message;
};

// Each text must fail with exactly the given message. A text that parses after all ends the table
// at once and shows what it was read as.
void expect_errors(std::span<const ErrorCase> cases) {
  for (const ErrorCase& c : cases) {
    const Result<Time> time = str_to_time(c.text);
    ASSERT_FALSE(time.ok()) << c.text << " gave " << display(*time);
    EXPECT_EQ(time.error().message(), c.message) << c.text;
  }
}

// These lengths match no layout of the form that the text selects. "20-4" is four bytes, which
// would suit a compact year, but its '-' makes it dashed, where four is not a valid length. Length
// is counted in bytes, so "2024年1月" counts as 11. The message quotes the input, so it is built per
// row instead of coming from an ErrorCase table.
TEST(TimeParse, RejectsLengthsOfNeitherForm) {
  constexpr std::string_view kTexts[] = {
      "",         "2",          "202",                  "20240",
      "2024010",  "-2024",      "20-4",                 "2024-1-15",
      "2024-01-1", "2024-01-15 9", "2024-01-15 09:30:1", "2024-01-15 09:30:15.12",
      "2024-01-15 09:30:15.1234", "202401150930151234", "年", "2024年1月",
  };
  for (const std::string_view text : kTexts) {
    const Result<Time> time = str_to_time(text);
    ASSERT_FALSE(time.ok()) << text;
    EXPECT_EQ(time.error().message(), "无效时间字符串: " + std::string(text));
  }
}

// These texts have a valid length but a wrong byte in some place, either a separator or a
// non-digit. Signs are refused inside fields, so "+024" is not read as 24. Full-width digits take
// three bytes each: "202４" has the length of a compact year and month, and fails on its characters
// instead. The last row shows that a bad character is reported before the missing February 30.
TEST(TimeParse, RejectsInvalidCharacters) {
  constexpr ErrorCase kCases[] = {
      {"2024-01-15T09:30:00", "input contains invalid characters"},
      {"2024-01-15 09:30:00,123", "input contains invalid characters"},
      {"2024-01-15 09-30", "input contains invalid characters"},
      {"2024/01/15", "input contains invalid characters"},  // no '-': a compact text
      {"2024-01-1a", "input contains invalid characters"},
      {"+024-01", "input contains invalid characters"},
      {"-024-01", "input contains invalid characters"},
      {"2024-01-15 09:30:15.-12", "input contains invalid characters"},
      {"2024011509301a", "input contains invalid characters"},
      {"202４", "input contains invalid characters"},      // six bytes
      {"２０２４", "input contains invalid characters"},  // twelve bytes
      {"2024-02-30 2x", "input contains invalid characters"},
  };
  expect_errors(kCases);
}

// The ranges here do not depend on the month: day 32 is out of range, whereas February 30 passes
// this stage. Seconds run up to 60 to admit a leap second, so 61 is the first one refused.
TEST(TimeParse, RejectsFieldsOutOfTheirRange) {
  constexpr ErrorCase kCases[] = {
      {"2024-00", "input is out of range"},
      {"2024-13", "input is out of range"},
      {"2024-01-00", "input is out of range"},
      {"2024-01-32", "input is out of range"},
      {"2024-01-15 24", "input is out of range"},
      {"2024-01-15 09:60", "input is out of range"},
      {"2024-01-15 09:30:61", "input is out of range"},
      {"202400", "input is out of range"},
      {"20240132", "input is out of range"},
      {"2024011524", "input is out of range"},
      {"202401150960", "input is out of range"},
      {"20240115093099", "input is out of range"},
      // Fields are checked as they are read, before later characters and before the day's existence.
      {"2024-13-1x", "input is out of range"},
      {"2024-02-30 25", "input is out of range"},
  };
  expect_errors(kCases);
}

// Each field is within its own range, and only the combination fails. This check comes last, once
// the text has been read to its end. 1900 is divisible by 100 but not by 400, so it has no
// February 29.
TEST(TimeParse, RejectsDaysTheirMonthDoesNotHave) {
  constexpr ErrorCase kCases[] = {
      {"2024-02-30", "no possible date and time matching input"},
      {"2023-02-29", "no possible date and time matching input"},
      {"1900-02-29", "no possible date and time matching input"},
      {"2024-04-31", "no possible date and time matching input"},
      {"2024-06-31 12:00:00.000", "no possible date and time matching input"},
      {"20230229", "no possible date and time matching input"},
  };
  expect_errors(kCases);
}

}  // namespace
}  // namespace zarn
