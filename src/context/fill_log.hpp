#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "context/context_data.hpp"
#include "context/fill_record.hpp"
#include "helpers/decimal/decimal.hpp"
#include "helpers/error/result.hpp"
#include "helpers/sync/record_mutex.hpp"
#include "helpers/time/time.hpp"
#include "types/base/codes.hpp"
#include "types/order/order.hpp"
#include "types/position/direction_position.hpp"

namespace zarn {

// Per instrument, how many orders had one kind of event, and the instruments in the order each first had one.
struct OrderTally {
  std::array<uint64_t, EnumInfo<Codes>::count> counts{};
  std::vector<Codes> instruments;

  void count(Codes code);
};

// One funding payment: its minute, the swap side, what it booked into margin.total (negative when paid) and how
// many fills the log held before it.
struct FundingRecord {
  Time time{};
  Codes code{};
  Direction direction{};
  Decimal amount;
  uint64_t fills_before = 0;
};

// What the engine keeps of a run once asked to, so that a results recorder needs no hook at order events: every
// completed order, every funding payment and the orders placed and cancelled per instrument, one plain record per
// event and no Python object.
struct FillLog {
  mutable RecordMutex mutex;
  std::vector<FillRecord> fills;
  std::vector<FundingRecord> funding;
  OrderTally placed;
  OrderTally cancelled;
  // Per swap side (code * 2 + direction), the funding sum it showed at the last payment logged, or when the log
  // started.
  std::array<Decimal, 2 * EnumInfo<Codes>::count> booked{};
};

// Starts the context's fill log, which lasts as long as the context; when it has one already, nothing changes.
void keep_fill_log(ContextData& context);

// The context's fill log, or null while none is kept.
std::shared_ptr<FillLog> fill_log_of(const ContextData& context);

// An order event, told by the order's status as the strategy is about to hear of it: a placement (New), a
// cancellation (Cancel) or a fill (Complete, with the figures the account shows now). Nothing without a log.
void record_order_event(const ContextData& context, const OrderData& order);

// A funding payment just booked into `side` of the swap `code`: what the side's sum moved since the last payment
// logged, at the sum's own digits. A payment that moves nothing (a rate of 0) is not one. Nothing without a log.
Status record_funding(const ContextData& context, Codes code, const DirectionPositionData& side);

}  // namespace zarn
