#include "types/order/stop_book.hpp"

#include <algorithm>

namespace zarn {
namespace {

// A double within a few units in the last place of the Decimal's value.
double approximate(Decimal value) {
  long double result = static_cast<long double>(value.coefficient());
  for (int i = 0; i < value.scale(); ++i) result /= 10;
  return static_cast<double>(value.is_negative() ? -result : result);
}

// The opening price is a double that becomes the last price rounded to 16 significant digits; a margin of one
// part in a billion keeps the bounds short of every trigger that rounded price can reach.
constexpr double kMargin = 1e-9;

}  // namespace

void StopBook::add(const std::shared_ptr<OrderData>& order) {
  const Key key{*order->trigger, order->stop_sequence};
  if (order->side == Side::Buy) {
    buys_.emplace(key, order);
  } else {
    sells_.emplace(key, order);
  }
  update_bounds();
}

void StopBook::remove(const OrderData& order) {
  if (!order.trigger) return;
  const Key key{*order.trigger, order.stop_sequence};
  if (order.side == Side::Buy) {
    buys_.erase(key);
  } else {
    sells_.erase(key);
  }
  update_bounds();
}

std::vector<std::shared_ptr<OrderData>> StopBook::reached(Decimal price) const {
  std::vector<std::shared_ptr<OrderData>> stops;
  for (auto buy = buys_.begin(); buy != buys_.end() && buy->first.trigger <= price; ++buy) stops.push_back(buy->second);
  for (auto sell = sells_.begin(); sell != sells_.end() && sell->first.trigger >= price; ++sell) {
    stops.push_back(sell->second);
  }
  std::sort(stops.begin(), stops.end(),
            [](const auto& a, const auto& b) { return a->stop_sequence < b->stop_sequence; });
  return stops;
}

void StopBook::update_bounds() {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  buy_floor_ = buys_.empty() ? kInfinity : approximate(buys_.begin()->first.trigger) * (1 - kMargin);
  sell_ceiling_ = sells_.empty() ? -kInfinity : approximate(sells_.begin()->first.trigger) * (1 + kMargin);
}

}  // namespace zarn
