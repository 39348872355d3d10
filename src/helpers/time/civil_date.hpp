#pragma once

#include <cstdint>

namespace zarn {

// Proleptic Gregorian calendar arithmetic on day counts since 1970-01-01. Internally years start on 1 March, so
// the leap day is the last day of its year, and a 400-year era of 146097 days keeps every intermediate value in
// a small non-negative range.

inline constexpr int64_t kSecondsPerDay = 86400;

struct CivilDate {
  int32_t year;
  uint32_t month;  // 1..12
  uint32_t day;    // 1..31
};

// The ISO 8601 week: weeks start on Monday and belong to the year that holds their Thursday.
struct IsoWeek {
  int32_t year;
  uint32_t week;  // 1..53
};

constexpr int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }
constexpr int64_t floor_mod(int64_t a, int64_t b) {
  const int64_t remainder = a % b;
  return remainder != 0 && (remainder < 0) != (b < 0) ? remainder + b : remainder;
}

constexpr bool is_leap_year(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

constexpr uint32_t days_in_month(int64_t year, uint32_t month) {
  constexpr uint32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Month 1..12 and day 1..days_in_month.
constexpr int64_t days_from_civil(int64_t year, uint32_t month, uint32_t day) {
  const int64_t march_year = year - (month <= 2);
  const int64_t era = floor_div(march_year, 400);
  const auto year_of_era = static_cast<uint32_t>(march_year - era * 400);               // 0..399
  const uint32_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;  // 0..365
  const uint32_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;  // 719468 days from 0000-03-01 to 1970-01-01
}

constexpr CivilDate civil_from_days(int64_t days) {
  const int64_t from_march_zero = days + 719468;
  const int64_t era = floor_div(from_march_zero, 146097);
  const auto day_of_era = static_cast<uint32_t>(from_march_zero - era * 146097);  // 0..146096
  const uint32_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;  // 0..399
  const uint32_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const uint32_t month_from_march = (5 * day_of_year + 2) / 153;  // 0..11
  const uint32_t day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
  const uint32_t month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
  return {static_cast<int32_t>(era * 400 + year_of_era + (month <= 2)), month, day};
}

// 0 = Sunday .. 6 = Saturday; 1970-01-01 was a Thursday.
constexpr uint32_t weekday_from_days(int64_t days) { return static_cast<uint32_t>(floor_mod(days + 4, 7)); }

// 1 = Monday .. 7 = Sunday.
constexpr uint32_t iso_weekday_from_days(int64_t days) {
  const uint32_t weekday = weekday_from_days(days);
  return weekday == 0 ? 7 : weekday;
}

constexpr IsoWeek iso_week_from_days(int64_t days) {
  const int64_t thursday = days - iso_weekday_from_days(days) + 4;
  const int32_t year = civil_from_days(thursday).year;
  return {year, static_cast<uint32_t>((thursday - days_from_civil(year, 1, 1)) / 7 + 1)};
}

}  // namespace zarn
