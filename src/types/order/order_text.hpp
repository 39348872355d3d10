#pragma once

#include <string>

#include "types/order/order.hpp"

namespace zarn {

// One line on what an order is and where it stands, for its repr: the kind, side, direction, instrument and size,
// "@ price" where it has a limit, a stop's "trigger P" (with "(triggered)" once reached), the status, what filled
// ("Complete 0.5 @ 42001.3") and "liquidation" for the engine's own closing orders. Stable: tests and users read it.
std::string describe_order(const OrderData& order);

}  // namespace zarn
