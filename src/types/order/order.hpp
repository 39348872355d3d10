#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "helpers/decimal/decimal.hpp"
#include "helpers/sync/record_mutex.hpp"
#include "helpers/time/time.hpp"
#include "types/base/enums.hpp"

namespace zarn {

// How an order is matched. A limit fills once the price reaches its limit; a market order fills at the next
// matching pass's price, whatever it is; a stop waits, holding nothing, until an opening price reaches its trigger,
// and is then matched as a market order (no limit) or as a limit order at its `price`.
enum class OrderKind : uint8_t { Limit, Market, Stop };

std::string_view kind_name(OrderKind kind);  // "limit", "market", "stop"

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
  OrderKind kind = OrderKind::Limit;
  std::optional<Decimal> trigger;  // a stop's trigger price
  bool has_limit = true;           // false for market orders and stop-market orders
  bool triggered = false;          // a stop whose trigger an opening price has reached
  std::optional<std::string> oco;  // the id of the order this one cancels, and is cancelled by, when it ends
  uint64_t stop_sequence = 0;      // orders the stops with the same trigger by placement, in the stop book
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
