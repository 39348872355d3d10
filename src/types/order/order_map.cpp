#include "types/order/order_map.hpp"

#include <mutex>
#include <vector>

#include "types/base/record.hpp"

namespace zarn {

std::shared_ptr<OrderData> find_order(const OrderMap& map, const std::string& id) {
  std::shared_lock lock(map.mutex);
  const auto* found = all_orders(map).find(id);
  return found ? *found : nullptr;
}

bool contains_order(const OrderMap& map, const std::string& id) {
  std::shared_lock lock(map.mutex);
  return all_orders(map).contains(id);
}

namespace {

RunningSum& open_sum(OrderMap& map, Direction direction, bool opening) {
  return map.open_sizes[open_size_index(direction, opening)];
}

// Counts a newly filed order in the map's sums. The caller holds the map's write lock.
void count_in(OrderMap& map, OrderData& order) {
  std::unique_lock lock(order.mutex);
  order.counted_open.reset();
  order.counted_frozen.reset();
  if (!is_live(order.status)) return;
  const Result<Decimal> open = sub(order.size, order.deal_size);
  // A size that cannot be worked out spoils the sum, which then walks the orders and reports the failure.
  order.counted_open = open.ok() ? *open : Decimal::from_int(-1);
  open_sum(map, order.direction, opens(order.direction, order.side)).add(*order.counted_open);
}

// Takes an order that leaves the map out of its sums. The caller holds the map's write lock.
void count_out(OrderMap& map, const std::shared_ptr<OrderData>& order) {
  std::unique_lock lock(order->mutex);
  if (order->counted_open) open_sum(map, order->direction, opens(order->direction, order->side)).remove(*order->counted_open);
  if (order->counted_frozen) map.frozen.remove(*order->counted_frozen);
  order->counted_open.reset();
  order->counted_frozen.reset();
  std::erase(map.uncounted, order);
}

// Takes a waiting stop out of the book and the waiting list. The caller holds the map's write lock.
std::shared_ptr<OrderData> unfile_stop(OrderMap& map, const std::string& id) {
  std::optional<std::shared_ptr<OrderData>> removed = map.waiting.remove(id);
  if (!removed) return nullptr;
  map.stops.remove(**removed);
  return std::move(*removed);
}

// Takes an order that can fill out of the map and its sums. The caller holds the map's write lock.
std::shared_ptr<OrderData> unfile_live(OrderMap& map, const std::string& id) {
  std::optional<std::shared_ptr<OrderData>> removed = map.orders.remove(id);
  if (!removed) return nullptr;
  count_out(map, *removed);
  ++map.changes;
  return std::move(*removed);
}

}  // namespace

void insert_order(OrderMap& map, std::shared_ptr<OrderData> order) {
  // The id is read before the map is locked, so the two locks are never held together here.
  std::string id = read_field(*order, &OrderData::id);
  std::unique_lock lock(map.mutex);
  unfile_stop(map, id);
  if (const auto* replaced = map.orders.find(id)) count_out(map, *replaced);
  count_in(map, *order);
  ++map.changes;
  map.uncounted.push_back(order);
  map.orders.insert(std::move(id), std::move(order));
}

void file_stop(OrderMap& map, std::shared_ptr<OrderData> stop) {
  std::string id = read_field(*stop, &OrderData::id);
  std::unique_lock lock(map.mutex);
  unfile_live(map, id);
  unfile_stop(map, id);
  {
    std::unique_lock stop_lock(stop->mutex);
    stop->stop_sequence = ++map.stops_filed;
  }
  map.stops.add(stop);
  map.waiting.insert(std::move(id), std::move(stop));
}

std::shared_ptr<OrderData> remove_order(OrderMap& map, const std::string& id) {
  std::unique_lock lock(map.mutex);
  if (std::shared_ptr<OrderData> removed = unfile_live(map, id)) return removed;
  return unfile_stop(map, id);
}

std::vector<std::shared_ptr<OrderData>> reached_stops(const OrderMap& map, Decimal price) {
  std::shared_lock lock(map.mutex);
  return map.stops.reached(price);
}

bool take_waiting_stop(OrderMap& map, const std::shared_ptr<OrderData>& stop) {
  std::unique_lock lock(map.mutex);
  const auto* waiting = map.waiting.find(stop->id);
  if (waiting == nullptr || *waiting != stop) return false;
  unfile_stop(map, stop->id);
  return true;
}

std::vector<std::shared_ptr<OrderData>> live_orders(const OrderMap& map) {
  std::shared_lock lock(map.mutex);
  std::vector<std::shared_ptr<OrderData>> orders;
  orders.reserve(map.orders.size());
  for (const auto& entry : map.orders) orders.push_back(entry.second);
  return orders;
}

std::vector<std::shared_ptr<OrderData>> filed_orders(const OrderMap& map) {
  std::shared_lock lock(map.mutex);
  std::vector<std::shared_ptr<OrderData>> orders;
  orders.reserve(map.orders.size() + map.waiting.size());
  for (const auto& entry : map.orders) orders.push_back(entry.second);
  for (const auto& entry : map.waiting) orders.push_back(entry.second);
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

Result<Decimal> kept_open_size(const OrderMap& map, Direction direction, bool opening) {
  {
    std::shared_lock lock(map.mutex);
    const std::optional<Decimal> kept =
        map.open_sizes[open_size_index(direction, opening)].total();
    if (kept) return *kept;
  }
  return open_size(map, direction, opening);
}

}  // namespace zarn
