#include "helpers/time/time.hpp"

#include <string>

#include "helpers/time/display.hpp"

namespace zarn {

Result<Time> add_seconds(const Time& t, int64_t seconds) {
  Time moved = t;
  if (t.nanos >= kNanosPerSecond && seconds != 0) {
    moved.nanos -= kNanosPerSecond;
    if (seconds < 0) moved.utc_seconds += 1;
  }
  if (__builtin_add_overflow(moved.utc_seconds, seconds, &moved.utc_seconds) ||
      !is_representable(moved.utc_seconds)) {
    return Error("时间超出可表示范围: " + display(t) + " 加 " + std::to_string(seconds) + " 秒");
  }
  return moved;
}

Result<int64_t> time_to_nanos(const Time& t) {
  // For negative seconds one second moves into the (then negative) nanosecond part, so that the product alone
  // cannot overflow when the sum would still fit, as at the very first representable nanosecond.
  int64_t whole = t.utc_seconds;
  int64_t part = t.nanos;
  if (whole < 0) {
    whole += 1;
    part -= kNanosPerSecond;
  }
  int64_t nanos = 0;
  if (__builtin_mul_overflow(whole, int64_t{kNanosPerSecond}, &nanos) || __builtin_add_overflow(nanos, part, &nanos)) {
    return Error("时间转纳秒失败: " + display(t));
  }
  return nanos;
}

Time nanos_to_time(int64_t nanos) {
  return {floor_div(nanos, kNanosPerSecond), static_cast<uint32_t>(floor_mod(nanos, kNanosPerSecond)),
          kExchangeOffset};
}

Result<Time> millis_to_time(int64_t millis) {
  const int64_t seconds = floor_div(millis, 1000);
  if (!is_representable(seconds)) return Error("无效的时间戳: " + std::to_string(millis));
  return Time{seconds, static_cast<uint32_t>(floor_mod(millis, 1000)) * 1'000'000, kExchangeOffset};
}

}  // namespace zarn
