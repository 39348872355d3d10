#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "helpers/decimal/decimal.hpp"
#include "helpers/sync/record_mutex.hpp"
#include "types/base/enums.hpp"
#include "types/order/order_map.hpp"
#include "types/position/direction_position.hpp"

namespace zarn {

// The account state of one instrument: both sides, the leverage, the live orders and what they hold back.
struct PositionData {
  mutable RecordMutex mutex;
  Codes code{};
  Decimal lever;
  std::shared_ptr<DirectionPositionData> long_side;
  std::shared_ptr<DirectionPositionData> short_side;
  std::shared_ptr<OrderMap> orders = std::make_shared<OrderMap>();
  Decimal pnl;
  Decimal frozen_cash;    // held by live spot buy orders (spot only)
  Decimal frozen_margin;  // held by live opening orders and open quantities (swap only)
  // Derived refresh state, written by the account refresh alone, under the interpreter lock: a refresh wrote every
  // figure of this instrument while it was idle (no orders, nothing held) and both sides showed a plain 0 P&L, so
  // they are what a recompute would give, at any price, for as long as it stays idle.
  bool refresh_settled = false;
  // Derived refresh state likewise: what the sizes, cash and margin held back were last worked out from (both
  // sides' held total and entry price and the order map's change count). While these stay the same, so do those
  // figures, and a refresh need only value the position at the new price.
  struct HeldBackInputs {
    Decimal long_total, long_price, short_total, short_price;
    uint64_t order_changes = 0;
    bool operator==(const HeldBackInputs&) const;
  };
  std::optional<HeldBackInputs> held_back_from;
  // Derived refresh state likewise: the bits of the fed opening price at which a refresh last valued the position,
  // from the inputs in held_back_from. While the price and those inputs stay the same, so does every P&L figure.
  std::optional<uint64_t> valued_at;
};

std::shared_ptr<PositionData> new_position(Codes code, Decimal lever);

// long + short P&L at last_price (both sides refreshed), or 0 leaving the sides untouched when last_price is 0;
// stored in pnl. Like the sides' flush_pnl, without the records' locks: the caller holds the interpreter lock.
Result<Decimal> flush_pnl(PositionData& position, Decimal last_price);

}  // namespace zarn
