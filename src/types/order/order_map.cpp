#include "types/order/order_map.hpp"

#include <mutex>

#include "types/base/record.hpp"

namespace zarn {

std::shared_ptr<OrderData> find_order(const OrderMap& map, const std::string& id) {
  std::shared_lock lock(map.mutex);
  const auto* found = map.orders.find(id);
  return found ? *found : nullptr;
}

bool contains_order(const OrderMap& map, const std::string& id) {
  std::shared_lock lock(map.mutex);
  return map.orders.contains(id);
}

void insert_order(OrderMap& map, std::shared_ptr<OrderData> order) {
  // The id is read before the map is locked, so the two locks are never held together here.
  std::string id = read_field(*order, &OrderData::id);
  std::unique_lock lock(map.mutex);
  map.orders.insert(std::move(id), std::move(order));
}

std::shared_ptr<OrderData> remove_order(OrderMap& map, const std::string& id) {
  std::unique_lock lock(map.mutex);
  std::optional<std::shared_ptr<OrderData>> removed = map.orders.remove(id);
  return removed ? std::move(*removed) : nullptr;
}

std::vector<std::shared_ptr<OrderData>> live_orders(const OrderMap& map) {
  std::shared_lock lock(map.mutex);
  std::vector<std::shared_ptr<OrderData>> orders;
  orders.reserve(map.orders.size());
  for (const auto& entry : map.orders) orders.push_back(entry.second);
  return orders;
}

namespace {

// Open size (size - deal_size) of the live orders on `direction` that open (or, with `opening` false, reduce) it.
Result<Decimal> open_size(const OrderMap& map, Direction direction, bool opening) {
  std::shared_lock map_lock(map.mutex);
  Decimal total;
  for (const auto& entry : map.orders) {
    const OrderData& order = *entry.second;
    std::shared_lock order_lock(order.mutex);
    if (!is_live(order.status) || order.direction != direction || opens(direction, order.side) != opening) continue;
    ZARN_TRY(const Decimal open, sub(order.size, order.deal_size));
    ZARN_TRY(total, add(total, open));
  }
  return total;
}

}  // namespace

Result<Decimal> get_fronze_size(const OrderMap& map, Direction direction) { return open_size(map, direction, true); }

Result<Decimal> get_reducing_size(const OrderMap& map, Direction direction) {
  return open_size(map, direction, false);
}

}  // namespace zarn
