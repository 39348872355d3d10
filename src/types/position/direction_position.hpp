#pragma once

#include <memory>

#include "helpers/decimal/decimal.hpp"
#include "helpers/error/result.hpp"
#include "helpers/sync/record_mutex.hpp"
#include "types/base/enums.hpp"
#include "types/base/volume.hpp"

namespace zarn {

// One side (long or short) of an instrument's position. For spot only the long side is used: it is the balance of
// the base coin.
struct DirectionPositionData {
  mutable RecordMutex mutex;
  Codes code{};
  Direction direction{};
  std::shared_ptr<VolumeData> size = std::make_shared<VolumeData>();  // total held; frozen/avail by the refresh
  Decimal price;          // average entry price; 0 when nothing is held
  Decimal pnl;            // unrealised P&L at the last refresh
  Decimal frozen_margin;  // margin held by the open quantity (swap only)
  Decimal funding;        // funding booked to margin.total for this side, summed; negative when paid (swap only)
};

std::shared_ptr<DirectionPositionData> new_direction_position(Codes code, Direction direction);

// (last_price - price) * (+1 long / -1 short) * size.total, or 0 when either last_price or the size is 0; stored
// in pnl. Reads and writes the side and its size without their locks: the caller holds the interpreter lock (the
// account refresh, which runs from the run loop or from order entry, both called from Python), and every other
// reader and writer of these records holds it too while it reads or writes, so none can see a figure half-written.
Result<Decimal> flush_pnl(DirectionPositionData& side, Decimal last_price);

// price * size.total / lever for a swap with something held, else 0; stored in frozen_margin.
Result<Decimal> flush_frozen_margin(DirectionPositionData& side, Decimal lever);

}  // namespace zarn
