/*
 * Maps each order kind to fixed text.
 */
#include "types/order/order.hpp"

namespace zarn {

std::string_view kind_name(OrderKind kind) {
  switch (kind) {
    case OrderKind::Market:
      return "market";
    case OrderKind::Stop:
      return "stop";
    case OrderKind::Limit:
      break;
  }
  // Limit ends here, as would a value outside the enumerators.
  return "limit";
}

}  // namespace zarn
