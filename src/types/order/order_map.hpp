#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "helpers/decimal/decimal.hpp"
#include "helpers/sync/record_mutex.hpp"
#include "types/base/ordered_map.hpp"
#include "types/order/order.hpp"

namespace zarn {

// The live orders of one instrument, by id, in insertion order (swap removal).
struct OrderMap {
  mutable RecordMutex mutex;
  OrderedMap<std::string, std::shared_ptr<OrderData>> orders;
};

std::shared_ptr<OrderData> find_order(const OrderMap& map, const std::string& id);
bool contains_order(const OrderMap& map, const std::string& id);
void insert_order(OrderMap& map, std::shared_ptr<OrderData> order);  // replaces an order with the same id in place
std::shared_ptr<OrderData> remove_order(OrderMap& map, const std::string& id);  // null when absent
std::vector<std::shared_ptr<OrderData>> live_orders(const OrderMap& map);  // snapshot in map order

// Open size (size - deal_size) of the live orders that add to `direction` (Long+Buy, Short+Sell).
Result<Decimal> get_fronze_size(const OrderMap& map, Direction direction);

// Open size of the live orders that reduce `direction` (Long+Sell, Short+Buy): what a further reducing order
// cannot count on any more, or two resting sells could together sell more than is held.
Result<Decimal> get_reducing_size(const OrderMap& map, Direction direction);

}  // namespace zarn
