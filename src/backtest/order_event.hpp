#pragma once

#include <memory>

#include "context/context_data.hpp"
#include "helpers/error/result.hpp"
#include "strategy/strategy.hpp"
#include "types/order/order.hpp"

namespace zarn {

// What the strategy hears of an order event (placed, resting, filled, cancelled): the context's fill log, when
// kept, records the event first, so a hook that reads the log finds the event there; then the order hook runs.
Status announce_order(const ContextData& context, const Strategy& strategy, const std::shared_ptr<OrderData>& order);

}  // namespace zarn
