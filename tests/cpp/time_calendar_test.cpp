/*
 * Tests conversion between calendar dates and day counts from 1970-01-01, along with the
 * leap-year, weekday, ISO-week and floor-division helpers. Fixed rows pin known results; two loops
 * then check that the conversions agree with each other over long ranges. Dates before 1970 have
 * negative counts, so many cases lie there, where division that rounds toward zero would go wrong.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "helpers/time/civil_date.hpp"
#include "helpers/time/time.hpp"

namespace zarn {
namespace {

struct DayCase {
  int32_t year;
  uint32_t month;
  uint32_t day;
  int64_t days;
};

// Day counts from an independent proleptic Gregorian count; years below 1 shifted by whole 400-year eras.
constexpr DayCase kDayCases[] = {
    {1970, 1, 1, 0},           {1969, 12, 31, -1},       {2000, 3, 1, 11017},      {2024, 2, 29, 19782},
    {1600, 2, 29, -135081},    {1, 1, 1, -719162},       {0, 1, 1, -719528},       {-1, 12, 31, -719529},
    {-4, 2, 29, -720930},      {-400, 3, 1, -865565},    {9999, 12, 31, 2932896},  {-262143, 1, 1, -96465292},
    {262142, 12, 31, 95026236},
};

TEST(TimeCalendar, DaysFromCivilMatchesKnownCounts) {
  for (const DayCase& c : kDayCases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_EQ(days_from_civil(c.year, c.month, c.day), c.days);
    const CivilDate date = civil_from_days(c.days);
    EXPECT_EQ(date.year, c.year);
    EXPECT_EQ(date.month, c.month);
    EXPECT_EQ(date.day, c.day);
  }
}

TEST(TimeCalendar, LeapYearsFollowTheGregorianRule) {
  struct Case {
    int64_t year;
    bool leap;
  };
  // A century is a leap year only if 400 divides it, so 2000 and -400 are and 1900 and -100 are
  // not. Year 0 exists and is a leap year.
  constexpr Case kCases[] = {{2024, true},  {2023, false}, {2000, true}, {1900, false}, {2100, false},
                             {1600, true},  {0, true},     {-4, true},   {-1, false},   {-100, false},
                             {-400, true}, {262140, true}};
  for (const Case& c : kCases) EXPECT_EQ(is_leap_year(c.year), c.leap) << c.year;
  EXPECT_EQ(days_in_month(2024, 2), 29u);
  EXPECT_EQ(days_in_month(2023, 2), 28u);
  EXPECT_EQ(days_in_month(1900, 2), 28u);
  EXPECT_EQ(days_in_month(2023, 4), 30u);
  EXPECT_EQ(days_in_month(2023, 12), 31u);
}

// Walks day by day across four thousand years (leap rules of every kind, year 0, negative years) and checks that
// each count maps to the calendar's next date and back.
TEST(TimeCalendar, ConsecutiveDaysAreConsecutiveDates) {
  // This date is advanced by the calendar rules alone, using days_in_month, so it does not depend
  // on the conversions being checked.
  CivilDate expected{-1000, 1, 1};
  for (int64_t days = days_from_civil(-1000, 1, 1); days <= days_from_civil(3000, 12, 31); ++days) {
    const CivilDate date = civil_from_days(days);
    // Asserting stops at the first mismatch; the loop covers about 1.46 million days, and one slip
    // would otherwise repeat on those that follow.
    ASSERT_TRUE(date.year == expected.year && date.month == expected.month && date.day == expected.day)
        << days << ": " << date.year << "-" << date.month << "-" << date.day;
    ASSERT_EQ(days_from_civil(date.year, date.month, date.day), days);
    // From January 31 the day becomes 32, which exceeds 31, so the date turns to February 1. A
    // month of 13 likewise turns into January of the next year.
    if (++expected.day > days_in_month(expected.year, expected.month)) {
      expected.day = 1;
      if (++expected.month > 12) {
        expected.month = 1;
        ++expected.year;
      }
    }
  }
}

TEST(TimeCalendar, RoundTripsAcrossTheRepresentableRange) {
  const int64_t first = floor_div(kMinUtcSeconds, kSecondsPerDay);
  const int64_t last = floor_div(kMaxUtcSeconds, kSecondsPerDay);
  // The step is prime and shares no factor with the 146097 days of the 400-year cycle, so the
  // samples do not keep landing on the same dates.
  for (int64_t days = first; days <= last; days += 9973) {
    const CivilDate date = civil_from_days(days);
    ASSERT_EQ(days_from_civil(date.year, date.month, date.day), days);
    // The calendar repeats every 400 years.
    const CivilDate later = civil_from_days(days + 146097);
    // 400 years are 400 x 365 + 97 leap days = 146097 days. Near the end of the loop this day lies
    // past the last representable second, so civil_from_days has to accept counts beyond that
    // range.
    ASSERT_EQ(later.year, date.year + 400);
    ASSERT_EQ(later.month, date.month);
    ASSERT_EQ(later.day, date.day);
  }
}

TEST(TimeCalendar, FloorDivisionRoundsDown) {
  EXPECT_EQ(floor_div(7, 2), 3);
  // Built-in division would give -3 here. Rounding down gives -4, and the remainder stays
  // non-negative: -7 = -4 x 2 + 1.
  EXPECT_EQ(floor_div(-7, 2), -4);
  EXPECT_EQ(floor_div(-8, 2), -4);
  EXPECT_EQ(floor_mod(-7, 2), 1);
  EXPECT_EQ(floor_mod(-1, 1'000'000'000), 999'999'999);
  EXPECT_EQ(floor_mod(-86400, 86400), 0);
  // Evaluated at compile time, where an intermediate overflow would not compile.
  constexpr int64_t kLowest = std::numeric_limits<int64_t>::min();
  constexpr int64_t kLowestSecond = floor_div(kLowest, 1'000'000'000);
  // Multiplying the quotient back gives -9223372037000000000, which is below the 64-bit minimum,
  // so the remainder cannot be found that way.
  constexpr int64_t kLowestNanos = floor_mod(kLowest, 1'000'000'000);
  EXPECT_EQ(kLowestSecond, -9223372037);
  EXPECT_EQ(kLowestNanos, 145'224'192);
}

TEST(TimeCalendar, Weekdays) {
  struct Case {
    int32_t year;
    uint32_t month, day;
    // The first counts Sunday as 0 and the second counts it as 7; Monday to Saturday are 1 to 6 in
    // both.
    uint32_t sunday_based, monday_based;
  };
  constexpr Case kCases[] = {{1970, 1, 1, 4, 4}, {1969, 12, 31, 3, 3}, {2000, 1, 1, 6, 6},
                             {2024, 1, 2, 2, 2}, {2024, 1, 7, 0, 7},   {1, 1, 1, 1, 1}};
  for (const Case& c : kCases) {
    const int64_t days = days_from_civil(c.year, c.month, c.day);
    EXPECT_EQ(weekday_from_days(days), c.sunday_based) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(iso_weekday_from_days(days), c.monday_based) << c.year << "-" << c.month << "-" << c.day;
  }
}

// An ISO week belongs to the year that holds its Thursday. Monday 2024-12-30 has its Thursday on
// 2025-01-02, so it is in week 1 of 2025, while Sunday 2021-01-03 still belongs to week 53 of
// 2020.
TEST(TimeCalendar, IsoWeeksAtYearBoundaries) {
  struct Case {
    int32_t year;
    uint32_t month, day;
    int32_t iso_year;
    uint32_t week;
  };
  constexpr Case kCases[] = {
      {2024, 1, 1, 2024, 1},    {2024, 12, 29, 2024, 52}, {2024, 12, 30, 2025, 1}, {2020, 12, 31, 2020, 53},
      {2021, 1, 1, 2020, 53},   {2021, 1, 3, 2020, 53},   {2021, 1, 4, 2021, 1},   {2018, 12, 31, 2019, 1},
      {2004, 12, 31, 2004, 53}, {2026, 12, 31, 2026, 53}, {2027, 1, 3, 2026, 53},  {2016, 1, 3, 2015, 53},
      {2008, 12, 29, 2009, 1},  {2024, 6, 15, 2024, 24},
  };
  for (const Case& c : kCases) {
    const IsoWeek week = iso_week_from_days(days_from_civil(c.year, c.month, c.day));
    EXPECT_EQ(week.year, c.iso_year) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(week.week, c.week) << c.year << "-" << c.month << "-" << c.day;
  }
}

}  // namespace
}  // namespace zarn
