#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zarn {

// Hands out operating-system randomness in small draws from a block that is refilled when used up, so that a
// draw costs a system call only once per block. Not synchronised: the owner serialises access.
class RandomPool {
 public:
  void take(std::span<std::uint8_t> out);

  // Forgets the unused bytes. A forked child must, or it would hand out the same bytes as its parent.
  void discard() { used_ = block_.size(); }

 private:
  std::array<std::uint8_t, 256> block_{};
  std::size_t used_ = block_.size();
};

}  // namespace zarn
