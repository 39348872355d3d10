#pragma once

#include <optional>
#include <string>

#include "helpers/decimal/decimal.hpp"
#include "helpers/sync/record_mutex.hpp"
#include "helpers/time/time.hpp"
#include "types/base/enums.hpp"

namespace zarn {

// One order: what the strategy asked for, and what matching and the account refresh made of it.
struct OrderData {
  mutable RecordMutex mutex;
  std::string id;
  Codes code{};
  Direction direction{};
  Side side{};
  OrderStatus status = OrderStatus::New;
  Decimal size;
  Decimal price;
  Decimal deal_size;
  Decimal deal_price;
  Decimal deal_fee;
  Decimal frozen_cash;
  Decimal frozen_margin;
  std::optional<std::string> remark;
  Time create_time{};
  Time update_time{};
  // Made by the engine to close a position of an account that fell below its maintenance margin; never filed.
  bool liquidation = false;
  // Derived, kept by the order map that holds the order: the open size it counts in the map's running sums
  // (nothing when it was not live when filed) and the frozen figure an account refresh counted for it.
  std::optional<Decimal> counted_open;
  std::optional<Decimal> counted_frozen;
};

constexpr bool is_live(OrderStatus status) { return status == OrderStatus::New || status == OrderStatus::Pending; }

// The side an order adds to: a Buy adds to Long, a Sell to Short. The other pairings reduce.
constexpr bool opens(Direction direction, Side side) {
  return (direction == Direction::Long) == (side == Side::Buy);
}

}  // namespace zarn
