/*
 * Derives each stamp from the stored previous one, so concurrent callers must serialise their
 * calls.
 */
#include "helpers/id/uuid7_sequence.hpp"

namespace zarn {
namespace {

constexpr std::uint16_t kCounterMax = 0xfff;
constexpr std::uint16_t kCounterStartMask = 0x7ff;

}  // namespace

Uuid7Stamp Uuid7Sequence::next(std::uint64_t now_ms, std::uint16_t seed) {
  if (now_ms > last_.unix_ms) {
    last_ = {now_ms, static_cast<std::uint16_t>(seed & kCounterStartMask)};
  } else if (last_.counter < kCounterMax) {
    ++last_.counter;
  } else {
    // From {5, 0xfff}, a reading of 5 gives millisecond 6 with a freshly seeded counter.
    last_ = {last_.unix_ms + 1, static_cast<std::uint16_t>(seed & kCounterStartMask)};
  }
  return last_;
}

}  // namespace zarn
