#pragma once

#include <compare>
#include <cstdint>

#include "helpers/error/result.hpp"
#include "helpers/time/civil_date.hpp"

namespace zarn {

inline constexpr uint32_t kNanosPerSecond = 1'000'000'000;

// +08:00, the offset of every time value the system creates itself.
inline constexpr int32_t kExchangeOffset = 28800;

// A fixed UTC offset lies strictly within one day either way.
inline constexpr int32_t kMaxOffsetSeconds = 86399;

// Instants from -262143-01-01 00:00:00 UTC to the end of 262142-12-31 UTC: far wider than any nanosecond count or
// market history, yet small enough that second counts, day counts and wall-clock years never come near overflow.
inline constexpr int64_t kMinUtcSeconds = days_from_civil(-262143, 1, 1) * kSecondsPerDay;
inline constexpr int64_t kMaxUtcSeconds = days_from_civil(262142, 12, 31) * kSecondsPerDay + kSecondsPerDay - 1;

constexpr bool is_representable(int64_t utc_seconds) {
  return utc_seconds >= kMinUtcSeconds && utc_seconds <= kMaxUtcSeconds;
}

// An instant with nanosecond resolution and the fixed UTC offset it is shown in. Every function here returns
// values with utc_seconds representable, nanos below 2 * kNanosPerSecond and |offset| <= kMaxOffsetSeconds.
struct Time {
  int64_t utc_seconds;  // since 1970-01-01 00:00:00 UTC
  uint32_t nanos;       // kNanosPerSecond or more: a leap second after utc_seconds, shown as second 60
  int32_t offset;       // seconds east of UTC; only how the instant is shown
};

// Instants compare by the moment they denote. Values that differ only in offset are equal without being
// interchangeable (they display differently), hence a weak ordering.
constexpr bool operator==(const Time& a, const Time& b) {
  return a.utc_seconds == b.utc_seconds && a.nanos == b.nanos;
}
constexpr std::weak_ordering operator<=>(const Time& a, const Time& b) {
  if (const auto by_seconds = a.utc_seconds <=> b.utc_seconds; by_seconds != 0) return by_seconds;
  return a.nanos <=> b.nanos;
}

// Moves the instant, keeping the offset. A leap second counts as one of the seconds moved over, so leaving it
// lands on an ordinary second: 23:59:60.5 + 1 s is 00:00:00.5 and 23:59:60.5 - 1 s is 23:59:59.5.
Result<Time> add_seconds(const Time& t, int64_t seconds);

// Nanoseconds since the Unix epoch (seconds * 1e9 + nanos); fails outside the signed 64-bit range, that is
// before 1677-09-21 00:12:43.145224192 UTC or after 2262-04-11 23:47:16.854775807 UTC.
Result<int64_t> time_to_nanos(const Time& t);

// Counts since the Unix epoch split by floor division, so the nanoseconds are never negative; offset +08:00.
Time nanos_to_time(int64_t nanos);
Result<Time> millis_to_time(int64_t millis);

}  // namespace zarn
