#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "helpers/decimal/decimal.hpp"
#include "helpers/sync/record_mutex.hpp"
#include "types/base/ordered_map.hpp"
#include "types/order/order.hpp"
#include "types/order/running_sum.hpp"

namespace zarn {

// Where the running sum of the open size of the live orders on `direction` that add to it (or reduce it) is kept.
constexpr size_t open_size_index(Direction direction, bool opening) {
  return (direction == Direction::Long ? 0 : 2) + (opening ? 1 : 0);
}

// The live orders of one instrument, by id, in insertion order (swap removal).
struct OrderMap {
  mutable RecordMutex mutex;
  OrderedMap<std::string, std::shared_ptr<OrderData>> orders;
  // Derived, kept as orders come and go so that no question about the open sizes walks every order: the open size
  // of the live orders per direction, of those that add to it and of those that reduce it; the frozen figures the
  // account refresh counted; and the orders filed since its last visit, whose figures it has yet to count.
  RunningSum open_sizes[4];
  RunningSum frozen;
  std::vector<std::shared_ptr<OrderData>> uncounted;
  uint64_t changes = 0;  // orders filed and taken out so far
};

std::shared_ptr<OrderData> find_order(const OrderMap& map, const std::string& id);
bool contains_order(const OrderMap& map, const std::string& id);
void insert_order(OrderMap& map, std::shared_ptr<OrderData> order);  // replaces an order with the same id in place
std::shared_ptr<OrderData> remove_order(OrderMap& map, const std::string& id);  // null when absent
std::vector<std::shared_ptr<OrderData>> live_orders(const OrderMap& map);  // snapshot in map order

// Open size (size - deal_size) of the live orders that add to `direction` (Long+Buy, Short+Sell), added up order by
// order.
Result<Decimal> get_fronze_size(const OrderMap& map, Direction direction);

// Open size of the live orders that reduce `direction` (Long+Sell, Short+Buy): what a further reducing order
// cannot count on any more, or two resting sells could together sell more than is held. Added up order by order.
Result<Decimal> get_reducing_size(const OrderMap& map, Direction direction);

// The same two figures from the map's running sums, without walking the orders; the walk only when the sums
// cannot vouch for themselves.
Result<Decimal> kept_open_size(const OrderMap& map, Direction direction, bool opening);

}  // namespace zarn
