/*
 * Checks format_time by rendering fixed moments through strftime-like patterns and comparing the
 * whole output or the whole error message. Moments are built from wall-clock fields by at(), or
 * written directly as UTC seconds, nanoseconds and offset where the offset itself is under test.
 * Tables of FormatCase rows then go through expect_formats, which expects success; malformed
 * patterns have their own loop, because there the second column is the error text. Most tables
 * pack many directives into one pattern, so a single row pins down how the directives agree about
 * one moment.
 */
#include <gtest/gtest.h>

#include <span>
#include <string_view>

#include "helpers/time/format.hpp"
#include "helpers/time/wall_clock.hpp"

namespace zarn {
namespace {

// Turns wall-clock fields into a Time at the exchange's offset unless the caller gives another.
// The EXPECT only records a failure and lets execution go on to the dereference, so callers must
// pass fields that name a real moment.
Time at(const WallClock& clock, int32_t offset = kExchangeOffset) {
  const Result<Time> time = time_from_wall_clock(clock, offset);
  EXPECT_TRUE(time.ok()) << time.error().message();
  return *time;
}

// Tuesday 2024-01-02 09:30:05.123456789 +08:00.
const Time kMorning = at({2024, 1, 2, 9, 30, 5, 123'456'789});

// One pattern and its expected result. The result is rendered text in most tables, but the
// rejection test stores the expected error message in the same field.
struct FormatCase {
  std::string_view fmt;
  std::string_view text;
};

// Each pattern must format successfully before its text is compared. The ASSERT returns from this
// helper only, so a pattern that fails to format skips the remaining rows of its table while the
// calling test carries on.
void expect_formats(const Time& time, std::span<const FormatCase> cases) {
  for (const FormatCase& c : cases) {
    const Result<std::string> text = format_time(time, c.fmt);
    ASSERT_TRUE(text.ok()) << c.fmt << ": " << text.error().message();
    EXPECT_EQ(*text, c.text) << c.fmt;
  }
}

// Covers each directive on its own against one moment whose month, day and hour are single digits,
// so zero padding (%d gives "02") and space padding (%e gives " 2") can be told apart. The week
// numbers differ for a reason: 2024-01-01 is a Monday, so %W is already in week 01, while the
// first Sunday is January 7, so %U is still 00.
TEST(TimeFormat, EveryDirective) {
  constexpr FormatCase kCases[] = {
      {"%Y", "2024"},
      {"%C", "20"},
      {"%y", "24"},
      {"%m", "01"},
      {"%b", "Jan"},
      {"%h", "Jan"},
      {"%B", "January"},
      {"%d", "02"},
      {"%e", " 2"},
      {"%a", "Tue"},
      {"%A", "Tuesday"},
      {"%w", "2"},
      {"%u", "2"},
      {"%U", "00"},
      {"%W", "01"},
      {"%G", "2024"},
      {"%g", "24"},
      {"%V", "01"},
      {"%j", "002"},
      {"%D", "01/02/24"},
      {"%x", "01/02/24"},
      {"%F", "2024-01-02"},
      {"%v", " 2-Jan-2024"},
      {"%H", "09"},
      {"%k", " 9"},
      {"%I", "09"},
      {"%l", " 9"},
      {"%P", "am"},
      {"%p", "AM"},
      {"%M", "30"},
      {"%S", "05"},
      {"%f", "123456789"},
      {"%.f", ".123456789"},
      {"%.3f", ".123"},
      {"%.6f", ".123456"},
      {"%.9f", ".123456789"},
      {"%3f", "123"},
      {"%6f", "123456"},
      {"%9f", "123456789"},
      {"%R", "09:30"},
      {"%T", "09:30:05"},
      {"%X", "09:30:05"},
      {"%r", "09:30:05 AM"},
      {"%c", "Tue Jan  2 09:30:05 2024"},
      {"%z", "+0800"},
      {"%:z", "+08:00"},
      {"%Z", "+08:00"},
      {"%+", "2024-01-02T09:30:05.123456789+08:00"},
      {"%s", "1704159005"},
      {"%t", "\t"},
      {"%n", "\n"},
      {"%%", "%"},
      {"%Y-%m-%d %H:%M:%S", "2024-01-02 09:30:05"},
  };
  expect_formats(kMorning, kCases);
}

TEST(TimeFormat, TwelveHourClock) {
  struct Case {
    uint32_t hour, minute;
    std::string_view text;
  };
  constexpr Case kCases[] = {
      {0, 5, "00:05 12 12 AM am 12:05:00 AM"},
      {11, 59, "11:59 11 11 AM am 11:59:00 AM"},
      {12, 0, "12:00 12 12 PM pm 12:00:00 PM"},
      {13, 7, "13:07 01  1 PM pm 01:07:00 PM"},
      {23, 59, "23:59 11 11 PM pm 11:59:00 PM"},
  };
  for (const Case& c : kCases) {
    const FormatCase format{"%H:%M %I %l %p %P %r", c.text};
    // The span covers a single row, the local built just above, so the helper can be reused when
    // each row needs its own moment.
    expect_formats(at({2024, 1, 2, c.hour, c.minute, 0, 0}), {&format, 1});
  }
}

// Dates near New Year separate the three week schemes. 2021-01-03 is a Sunday: it opens
// Sunday-based week 01, is still in Monday-based week 00, and belongs to ISO week 53 of 2020, so
// %G and %g show 2020 and 20 although the calendar year is 2021. 2024-12-30 goes the other way,
// into ISO week 01 of 2025. Sunday is 0 for %w but 7 for %u.
TEST(TimeFormat, WeekdaysWeeksAndDaysOfYear) {
  struct Case {
    int32_t year;
    uint32_t month, day;
    std::string_view text;
  };
  constexpr Case kCases[] = {
      {2024, 12, 30, "Mon Monday 1 1 365 52 53 2025 25 01 Dec December"},
      {2024, 12, 31, "Tue Tuesday 2 2 366 52 53 2025 25 01 Dec December"},
      {2021, 1, 3, "Sun Sunday 0 7 003 01 00 2020 20 53 Jan January"},
      {2023, 1, 1, "Sun Sunday 0 7 001 01 00 2022 22 52 Jan January"},
      {2027, 1, 1, "Fri Friday 5 5 001 00 00 2026 26 53 Jan January"},
      {2020, 12, 31, "Thu Thursday 4 4 366 52 52 2020 20 53 Dec December"},
      {2024, 2, 29, "Thu Thursday 4 4 060 08 09 2024 24 09 Feb February"},
      {2025, 6, 15, "Sun Sunday 0 7 166 24 23 2025 25 24 Jun June"},
  };
  for (const Case& c : kCases) {
    const FormatCase format{"%a %A %w %u %j %U %W %G %g %V %b %B", c.text};
    expect_formats(at({c.year, c.month, c.day, 12, 0, 0, 0}), {&format, 1});
  }
}

TEST(TimeFormat, FractionsChooseTheirDigits) {
  struct Case {
    uint32_t nanos;
    std::string_view text;
  };
  constexpr Case kCases[] = {
      {0, "[000000000][][.000][.000000][.000000000][000][000000][000000000]"},
      {500'000'000, "[500000000][.500][.500][.500000][.500000000][500][500000][500000000]"},
      {120'000, "[000120000][.000120][.000][.000120][.000120000][000][000120][000120000]"},
      {7, "[000000007][.000000007][.000][.000000][.000000007][000][000000][000000007]"},
      {999'999'999, "[999999999][.999999999][.999][.999999][.999999999][999][999999][999999999]"},
  };
  for (const Case& c : kCases) {
    const FormatCase format{"[%f][%.f][%.3f][%.6f][%.9f][%3f][%6f][%9f]", c.text};
    expect_formats(at({2024, 1, 2, 9, 30, 5, c.nanos}), {&format, 1});
  }
  // %+ follows the same rule as %.f, so a whole second has no fraction between the seconds and the
  // offset.
  const FormatCase iso{"%+", "2024-01-02T09:30:05+08:00"};
  expect_formats(at({2024, 1, 2, 9, 30, 5, 0}), {&iso, 1});
}

// Fields are shown at the offset stored in the value, while %s keeps printing the same UTC
// seconds. With offset -19800 the clock reads 20:00:05 on the previous day, and the minus sign
// covers hours and minutes together as -05:30. An offset of 86399 moves the clock by 23:59:59 but
// is written as +23:59, since its odd seconds are dropped from the text.
TEST(TimeFormat, RendersAtTheValuesOwnOffset) {
  struct Case {
    Time time;
    std::string_view text;
  };
  const Case kCases[] = {
      {{1704159005, 0, 0}, "2024-01-02 01:30:05 +0000 +00:00 +00:00 1704159005 2024-01-02T01:30:05+00:00"},
      {{1704159005, 0, -19800}, "2024-01-01 20:00:05 -0530 -05:30 -05:30 1704159005 2024-01-01T20:00:05-05:30"},
      {{-1, 0, 0}, "1969-12-31 23:59:59 +0000 +00:00 +00:00 -1 1969-12-31T23:59:59+00:00"},
      {{-1, 0, 86399}, "1970-01-01 23:59:58 +2359 +23:59 +23:59 -1 1970-01-01T23:59:58+23:59"},
  };
  for (const Case& c : kCases) {
    const FormatCase format{"%Y-%m-%d %H:%M:%S %z %:z %Z %s %+", c.text};
    expect_formats(c.time, {&format, 1});
  }
}

// A leap second is stored as second 59 with 1'000'000'000 or more nanoseconds. Here 59 and
// 1'250'000'000 print as second 60 with fraction 250000000, yet %s stays at 1483228799, because
// Unix time has no number of its own for the inserted second.
TEST(TimeFormat, LeapSecondShowsAs60) {
  constexpr FormatCase kCases[] = {
      {"%S", "60"},
      {"%T", "07:59:60"},
      {"%f", "250000000"},
      {"%+", "2017-01-01T07:59:60.250+08:00"},
      {"%s", "1483228799"},
  };
  expect_formats(at({2017, 1, 1, 7, 59, 59, 1'250'000'000}), kCases);
}

// %C and %y split the year by floor division, so that %y is never negative: -1 is -1 * 100 + 99,
// giving -01 and 99, and -262143 is -2622 * 100 + 57. The minus sign is not counted in the
// four-digit width, so -1 becomes -0001, or three spaces and -1 under %_Y. Longer years are
// written in full. January 2 can also fall in the previous ISO year, as year 0 shows with -0001.
TEST(TimeFormat, YearsOfAnySizeAndSign) {
  struct Case {
    int32_t year;
    std::string_view text;
  };
  constexpr Case kCases[] = {
      {5, "0005 00 05 0004 04 53 [5] [   5] [0005]"},
      {0, "0000 00 00 -0001 99 52 [0] [   0] [0000]"},
      {-1, "-0001 -01 99 -0002 98 53 [-1] [   -1] [-0001]"},
      {12345, "12345 123 45 12345 45 01 [12345] [12345] [12345]"},
      {-262143, "-262143 -2622 57 -262143 57 01 [-262143] [-262143] [-262143]"},
  };
  for (const Case& c : kCases) {
    const FormatCase format{"%Y %C %y %G %g %V [%-Y] [%_Y] [%0Y]", c.text};
    expect_formats(at({c.year, 1, 2, 0, 0, 0, 0}, 0), {&format, 1});
  }
}

// A modifier overrides the directive's own padding: '-' removes it, '_' pads with spaces and '0'
// with zeros. That makes %0e print 02 and %_d print a space and 2. Values that already fill their
// width, such as %M at 30 or the one-digit %w, look the same under all three.
TEST(TimeFormat, PaddingModifiers) {
  constexpr FormatCase kCases[] = {
      {"%-d|%_d|%0d", "2| 2|02"},
      {"%-e|%_e|%0e", "2| 2|02"},
      {"%-m|%_m|%0m", "1| 1|01"},
      {"%-H|%_H|%0H", "9| 9|09"},
      {"%-k|%_k|%0k", "9| 9|09"},
      {"%-I|%_I|%0I", "9| 9|09"},
      {"%-l|%_l|%0l", "9| 9|09"},
      {"%-M|%_M|%0M", "30|30|30"},
      {"%-S|%_S|%0S", "5| 5|05"},
      {"%-j|%_j|%0j", "2|  2|002"},
      {"%-U|%_U|%0U", "0| 0|00"},
      {"%-W|%_W|%0W", "1| 1|01"},
      {"%-V|%_V|%0V", "1| 1|01"},
      {"%-C|%_C|%0C", "20|20|20"},
      {"%-y|%_y|%0y", "24|24|24"},
      {"%-g|%_g|%0g", "24|24|24"},
      {"%-G|%_G|%0G", "2024|2024|2024"},
      {"%-w|%_w|%0w", "2|2|2"},
      {"%-u|%_u|%0u", "2|2|2"},
      {"%-s|%_s|%0s", "1704159005|1704159005|1704159005"},
  };
  expect_formats(kMorning, kCases);
}

// Text outside directives is copied byte for byte, including multi-byte UTF-8. A "%%" is consumed
// as a pair, so the Y in "%%Y" is ordinary text and no year appears.
TEST(TimeFormat, CopiesTextBetweenDirectives) {
  constexpr FormatCase kCases[] = {
      {"", ""},
      {"no directives", "no directives"},
      {"日期: %Y年%m月%d日 %H时", "日期: 2024年01月02日 09时"},
      {"%%Y 100%%", "%Y 100%"},
      {"[%Y]", "[2024]"},
  };
  expect_formats(kMorning, kCases);
}

// Positions are byte offsets of the '%', so two three-byte characters before it give position 6.
// The quoted directive ends at the first character that cannot continue it, as a whole UTF-8
// character: %.2f is reported as '%.2' and %4f as '%4'. Running out of input gives "incomplete",
// or "lone" when nothing follows the '%'. An unknown directive wins over a misplaced modifier
// (%-Q), and the padding error appears only once the directive itself has been recognised.
TEST(TimeFormat, RejectsMalformedDirectives) {
  constexpr FormatCase kCases[] = {
      {"%", "invalid format string: lone '%' at end"},
      {"abc%", "invalid format string: lone '%' at end"},
      {"abc%Q", "invalid format string: unknown directive '%Q' at position 3"},
      {"%Y-%m-%d %q", "invalid format string: unknown directive '%q' at position 9"},
      {"日期%Q", "invalid format string: unknown directive '%Q' at position 6"},
      {"% d", "invalid format string: unknown directive '% ' at position 0"},
      {"%é", "invalid format string: unknown directive '%é' at position 0"},
      {"%时间", "invalid format string: unknown directive '%时' at position 0"},
      {"%E", "invalid format string: unknown directive '%E' at position 0"},
      {"%.2f", "invalid format string: unknown directive '%.2' at position 0"},
      {"%.x", "invalid format string: unknown directive '%.x' at position 0"},
      {"%:x", "invalid format string: unknown directive '%:x' at position 0"},
      {"%3x", "invalid format string: unknown directive '%3x' at position 0"},
      {"%4f", "invalid format string: unknown directive '%4' at position 0"},
      {"%-Q", "invalid format string: unknown directive '%-Q' at position 0"},
      {"%--d", "invalid format string: unknown directive '%--' at position 0"},
      {"%-", "invalid format string: incomplete directive '%-' at end"},
      {"%Y%.", "invalid format string: incomplete directive '%.' at end"},
      {"%.3", "invalid format string: incomplete directive '%.3' at end"},
      {"%:", "invalid format string: incomplete directive '%:' at end"},
      {"%6", "invalid format string: incomplete directive '%6' at end"},
      {"%_.9", "invalid format string: incomplete directive '%_.9' at end"},
      {"%_a", "invalid format string: padding modifier not allowed in '%_a' at position 0"},
      {"x%-D", "invalid format string: padding modifier not allowed in '%-D' at position 1"},
      {"%0%", "invalid format string: padding modifier not allowed in '%0%' at position 0"},
      {"%-.3f", "invalid format string: padding modifier not allowed in '%-.3f' at position 0"},
      {"%-f", "invalid format string: padding modifier not allowed in '%-f' at position 0"},
      {"%_:z", "invalid format string: padding modifier not allowed in '%_:z' at position 0"},
      {"%0t", "invalid format string: padding modifier not allowed in '%0t' at position 0"},
  };
  for (const FormatCase& c : kCases) {
    const Result<std::string> text = format_time(kMorning, c.fmt);
    // The rendered text is streamed only when the assertion fails, which is when the result holds
    // a value to dereference.
    ASSERT_FALSE(text.ok()) << c.fmt << " gave " << *text;
    EXPECT_EQ(text.error().message(), c.text) << c.fmt;
  }
}

}  // namespace
}  // namespace zarn
