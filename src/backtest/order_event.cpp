/*
 * Reports an order as it now stands, so callers write its new status first.
 */
#include "backtest/order_event.hpp"

#include "context/fill_log.hpp"

namespace zarn {

Status announce_order(const ContextData& context, const Strategy& strategy, const std::shared_ptr<OrderData>& order) {
  record_order_event(context, *order);
  return on_order(strategy, order);
}

}  // namespace zarn
