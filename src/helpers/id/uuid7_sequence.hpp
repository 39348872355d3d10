#pragma once

#include <cstdint>

namespace zarn {

// The ordered part of a version-7 id: the Unix time in milliseconds and the 12-bit counter kept in rand_a.
struct Uuid7Stamp {
  std::uint64_t unix_ms;
  std::uint16_t counter;

  bool operator==(const Uuid7Stamp&) const = default;
};

// Issues stamps that strictly increase whatever the clock does. A new millisecond starts the counter at a random
// value with its top bit clear, leaving room for at least 2048 ids in that millisecond; within the millisecond, or
// when the clock steps back, the counter counts on from the last stamp; when it runs out, the stamp moves on to
// the next millisecond ahead of the clock.
class Uuid7Sequence {
 public:
  // `now_ms` is the clock reading; `seed` supplies the counter's start if a new millisecond begins.
  Uuid7Stamp next(std::uint64_t now_ms, std::uint16_t seed);

 private:
  Uuid7Stamp last_{0, 0};
};

}  // namespace zarn
