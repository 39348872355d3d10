#pragma once

#include <memory>

#include "helpers/error/result.hpp"
#include "types/base/enums.hpp"
#include "types/order/order.hpp"

namespace zarn {

// The strategy's resolved hooks. It holds Python objects, so it is defined on the binding side
// (strategy_py.hpp); the engine only calls the hooks through the operations below. Each converts its arguments,
// calls the hook, drops the result and returns the hook's exception as an error.
struct Strategy;

Status on_order(const Strategy& strategy, std::shared_ptr<OrderData> order);

}  // namespace zarn
