/*
 * Serves draws from a buffered block, refilling it only when a draw needs more.
 */
#include "helpers/id/random_pool.hpp"

#include <algorithm>
#include <cstring>

#include "helpers/id/os_random.hpp"

namespace zarn {

void RandomPool::take(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    if (used_ == block_.size()) {
      fill_os_random(block_);
      used_ = 0;
    }
    // With 250 of 256 bytes used, a 10-byte draw copies 6, refills, then copies 4.
    const std::size_t count = std::min(out.size(), block_.size() - used_);
    std::memcpy(out.data(), block_.data() + used_, count);
    used_ += count;
    out = out.subspan(count);
  }
}

}  // namespace zarn
