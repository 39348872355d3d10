#pragma once

#include <memory>

#include "backtest/instrument_records.hpp"
#include "backtest/settlement.hpp"
#include "strategy/strategy.hpp"

namespace zarn {

// Whether a filled order is in its instrument's map, which it then leaves.
enum class Filed : bool { No, InMap };

// Settles `order` filled whole as `fill` describes, then marks it Complete at the fill's price and size with the
// fee settlement charged. Returns the side it acted on. Settlement is the one step that can fail (a figure beyond
// Decimal), and it comes first: then the order and the account stay as they were.
Result<std::shared_ptr<DirectionPositionData>> fill_order(const InstrumentRecords& records, const ContextData& context,
                                                          const std::shared_ptr<OrderData>& order, const Fill& fill,
                                                          Filed filed);

// What the strategy hears of a fill once the account is refreshed: the order, the side's position, then cash (spot)
// or margin (swap). The first hook error is returned.
Status announce_fill(const Strategy& strategy, const std::shared_ptr<OrderData>& order,
                     const std::shared_ptr<DirectionPositionData>& side);

}  // namespace zarn
