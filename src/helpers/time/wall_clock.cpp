/*
 * Converts between instants and calendar fields at a fixed offset. Towards fields, the offset is
 * added to the UTC seconds and the sum is split into days and a second of the day; on the way back
 * the fields are checked, joined into local seconds, and the offset is subtracted. Nanoseconds
 * pass through unchanged in both directions, which is how a leap second survives a round trip.
 */
#include "helpers/time/wall_clock.hpp"

#include <string>

#include "helpers/time/text_parts.hpp"

namespace zarn {
namespace {

bool names_a_moment(const WallClock& clock) {
  // The month is tested first, so days_in_month is called only with 1 to 12. Second 59 admits
  // nanos up to 1'999'999'999, the end of a leap second.
  return clock.month >= 1 && clock.month <= 12 && clock.day >= 1 &&
         clock.day <= days_in_month(clock.year, clock.month) && clock.hour < 24 && clock.minute < 60 &&
         clock.second < 60 && clock.nanos < (clock.second == 59 ? 2 : 1) * kNanosPerSecond;
}

// The fields as given, valid or not, for error messages.
std::string describe(const WallClock& clock) {
  std::string text;
  append_number(text, clock.year, 4, Padding::zeros);
  const uint32_t rest[] = {clock.month, clock.day, clock.hour, clock.minute, clock.second};
  const char separators[] = {'-', '-', ' ', ':', ':'};
  for (int i = 0; i < 5; ++i) {
    text += separators[i];
    append_number(text, rest[i], 2, Padding::zeros);
  }
  text += '.';
  append_number(text, clock.nanos, 9, Padding::zeros);
  return text;
}

}  // namespace

WallClock wall_clock(const Time& t) {
  const int64_t local_seconds = t.utc_seconds + t.offset;
  // Floor division keeps times before 1970 right: local second -1 gives day -1 and second 86399.
  const int64_t days = floor_div(local_seconds, kSecondsPerDay);
  const auto second_of_day = static_cast<uint32_t>(local_seconds - days * kSecondsPerDay);
  const CivilDate date = civil_from_days(days);
  return {date.year, date.month, date.day, second_of_day / 3600, second_of_day / 60 % 60, second_of_day % 60,
          t.nanos};
}

Result<Time> time_from_wall_clock(const WallClock& clock, int32_t offset) {
  if (offset < -kMaxOffsetSeconds || offset > kMaxOffsetSeconds) {
    return Error("无效的时区偏移: " + std::to_string(offset) + " 秒");
  }
  if (!names_a_moment(clock)) return Error("无效的日期时间: " + describe(clock));
  const int64_t local_seconds = days_from_civil(clock.year, clock.month, clock.day) * kSecondsPerDay +
                                clock.hour * 3600 + clock.minute * 60 + clock.second;
  const int64_t utc_seconds = local_seconds - offset;
  // The UTC value is what must fit, so this test has to follow the subtraction of the offset.
  if (!is_representable(utc_seconds)) {
    std::string message = "时间超出可表示范围: " + describe(clock) + " ";
    append_offset(message, offset, true);
    return Error(std::move(message));
  }
  return Time{utc_seconds, clock.nanos, offset};
}

}  // namespace zarn
