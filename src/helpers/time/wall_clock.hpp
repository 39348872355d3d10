#pragma once

#include <cstdint>

#include "helpers/error/result.hpp"
#include "helpers/time/time.hpp"

namespace zarn {

// The calendar fields of an instant as read on a clock at some offset. A leap second reads as second 59 with
// nanos of kNanosPerSecond or more.
struct WallClock {
  int32_t year;
  uint32_t month;   // 1..12
  uint32_t day;     // 1..31
  uint32_t hour;    // 0..23
  uint32_t minute;  // 0..59
  uint32_t second;  // 0..59
  uint32_t nanos;

  bool operator==(const WallClock&) const = default;
};

constexpr bool is_leap_second(const WallClock& clock) { return clock.nanos >= kNanosPerSecond; }
// The second as written in text: 60 during a leap second.
constexpr uint32_t written_second(const WallClock& clock) { return clock.second + is_leap_second(clock); }
// The nanoseconds within the written second.
constexpr uint32_t written_nanos(const WallClock& clock) { return clock.nanos % kNanosPerSecond; }

// The fields at the value's own offset.
WallClock wall_clock(const Time& t);

// The instant whose wall clock at `offset` shows `clock`. Fails for fields that name no moment (month 13,
// 30 February, nanos of a leap second on a second other than 59), for an offset of a day or more, and for an
// instant outside the representable range.
Result<Time> time_from_wall_clock(const WallClock& clock, int32_t offset);

}  // namespace zarn
