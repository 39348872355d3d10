/*
 * Splits a nanosecond count over a table of units, largest first, and joins the non-zero parts
 * with spaces.
 */
#include "helpers/time/duration.hpp"

#include <cstdint>

namespace zarn {
namespace {

struct Unit {
  int64_t nanos;
  const char* name;
  bool plural;  // "s" after counts above one
};

constexpr int64_t kSecond = 1'000'000'000;

// Must stay ordered from largest to smallest, as each unit leaves its remainder to the next. The
// final 1 ns entry leaves nothing over.
constexpr Unit kUnits[] = {
    {31'557'600 * kSecond, "year", true},
    {2'630'016 * kSecond, "month", true},
    {86'400 * kSecond, "day", true},
    {3'600 * kSecond, "h", false},
    {60 * kSecond, "m", false},
    {kSecond, "s", false},
    {1'000'000, "ms", false},
    {1'000, "us", false},
    {1, "ns", false},
};

}  // namespace

std::string format_duration(std::chrono::nanoseconds span) {
  int64_t left = span.count();
  if (left <= 0) return "0s";
  std::string text;
  for (const Unit& unit : kUnits) {
    // 90'000'000'000 ns gives one "m" and leaves 30'000'000'000, hence "1m 30s".
    const int64_t count = left / unit.nanos;
    if (count == 0) continue;
    left %= unit.nanos;
    if (!text.empty()) text += ' ';
    text += std::to_string(count);
    text += unit.name;
    if (unit.plural && count > 1) text += 's';
  }
  return text;
}

}  // namespace zarn
