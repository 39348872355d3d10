#include "types/order/order_text.hpp"

#include "types/base/codes.hpp"

namespace zarn {

std::string describe_order(const OrderData& order) {
  std::string text(kind_name(order.kind));
  for (const std::string_view word : {member_name(order.side), member_name(order.direction), member_name(order.code)}) {
    text += ' ';
    text += word;
  }
  text += ' ' + order.size.to_string();
  // A market order's price is only the estimate it holds back at, so it is shown as the fill, not as a limit.
  if (order.has_limit) text += " @ " + order.price.to_string();
  if (order.trigger) {
    text += ", trigger " + order.trigger->to_string();
    if (order.triggered) text += " (triggered)";
  }
  text += ", ";
  text += member_name(order.status);
  if (!order.deal_size.is_zero()) text += ' ' + order.deal_size.to_string() + " @ " + order.deal_price.to_string();
  if (order.liquidation) text += ", liquidation";
  return text;
}

}  // namespace zarn
