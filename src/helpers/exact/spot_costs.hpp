#pragma once

#include <optional>
#include <span>
#include <vector>

namespace zarn {

using i128 = __int128;

// One fill of a spot side, as integers: whether it buys; its size (at the size scale); the coins held before and
// after it (at the held scale); what the coins it credited cost and its proceeds (both at the money scale).
struct SpotFill {
  bool buys;
  i128 units;
  i128 before;
  i128 after;
  i128 paid;
  i128 proceeds;
};

// What each fill of one spot side realised and what the coins the side holds after it cost, at the money scale:
// a buy adds what it paid; a sale takes the cost held times the share of the coins sold, size · held_unit /
// (before · size_unit), rounded half to even (all of it when the sale leaves nothing), and realises its proceeds
// less that. Nothing when a figure leaves 128 bits or a share divides by zero or less, for the caller's
// unbounded integers to work the side out.
struct SpotCosts {
  std::vector<i128> realised;
  std::vector<i128> costs;
};
std::optional<SpotCosts> spot_costs(std::span<const SpotFill> fills, i128 held_unit, i128 size_unit);

}  // namespace zarn
