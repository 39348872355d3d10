#pragma once

#include <memory>

#include "backtest/instrument_records.hpp"
#include "backtest/settlement.hpp"
#include "strategy/strategy.hpp"

namespace zarn {

// Settles `order` filled as `fill` describes, then marks it Complete at the fill's price and size with the fee
// settlement charged (an order without a limit takes the fill price as its price). Returns the side it acted on.
// Settlement is the one step that can fail (a figure beyond Decimal), and it comes first: then the order and the
// account stay as they were. Taking a filed order out of its map is the caller's.
Result<std::shared_ptr<DirectionPositionData>> fill_order(const InstrumentRecords& records, const ContextData& context,
                                                          const std::shared_ptr<OrderData>& order, const Fill& fill);

// What the strategy hears of a fill once the account is refreshed: the order (logged first, when the context keeps
// a fill log), the side's position, then cash (spot) or margin (swap). The first hook error is returned.
Status announce_fill(const ContextData& context, const Strategy& strategy, const std::shared_ptr<OrderData>& order,
                     const std::shared_ptr<DirectionPositionData>& side);

}  // namespace zarn
