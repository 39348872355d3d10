#pragma once

#include <memory>
#include <optional>
#include <shared_mutex>

#include "helpers/sync/record_mutex.hpp"
#include <string>
#include <vector>

#include "helpers/decimal/decimal.hpp"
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
std::vector<std::string> order_ids(const OrderMap& map);  // snapshot in map order

// Open size (size - deal_size) of the live orders that add to `direction` (Long+Buy, Short+Sell).
Result<Decimal> get_fronze_size(const OrderMap& map, Direction direction);

}  // namespace zarn
