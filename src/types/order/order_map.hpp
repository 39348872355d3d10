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
#include "types/order/stop_book.hpp"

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
  // The stops that wait for their trigger, by id and by trigger. They are kept out of `orders`, so that nothing
  // that walks or sums the orders that can fill (the account refresh, order entry's checks, matching) meets them.
  OrderedMap<std::string, std::shared_ptr<OrderData>> waiting;
  StopBook stops;
  uint64_t stops_filed = 0;  // orders the stops with one trigger by placement
};

// Every order of a map as the strategy sees it: the orders that can fill, in map order, then the waiting stops.
struct AllOrders {
  using Entry = std::pair<std::string, std::shared_ptr<OrderData>>;
  const OrderedMap<std::string, std::shared_ptr<OrderData>>& live;
  const OrderedMap<std::string, std::shared_ptr<OrderData>>& waiting;

  size_t size() const { return live.size() + waiting.size(); }
  bool contains(const std::string& id) const { return live.contains(id) || waiting.contains(id); }
  const std::shared_ptr<OrderData>* find(const std::string& id) const {
    const auto* found = live.find(id);
    return found ? found : waiting.find(id);
  }
  const Entry& at(size_t position) const {
    return position < live.size() ? live.at(position) : waiting.at(position - live.size());
  }
};
inline AllOrders all_orders(const OrderMap& map) { return {map.orders, map.waiting}; }

// Lookups and removal by id cover the waiting stops too.
std::shared_ptr<OrderData> find_order(const OrderMap& map, const std::string& id);
bool contains_order(const OrderMap& map, const std::string& id);
// Files an order that can fill. An order with the same id is replaced: in place when it could fill too.
void insert_order(OrderMap& map, std::shared_ptr<OrderData> order);
// Files a stop to wait for its trigger, replacing an order with the same id. Sets the stop's sequence.
void file_stop(OrderMap& map, std::shared_ptr<OrderData> stop);
std::shared_ptr<OrderData> remove_order(OrderMap& map, const std::string& id);  // null when absent
// Whether a stop waits whose trigger an opening price of `open` may reach; read without the lock, as matching is.
inline bool may_trigger(const OrderMap& map, double open) { return map.stops.may_trigger(open); }
// The waiting stops whose trigger `price` reaches, in placement order; they stay where they are.
std::vector<std::shared_ptr<OrderData>> reached_stops(const OrderMap& map, Decimal price);
// Takes `stop` out of the waiting stops; false when it is not there any more (cancelled or replaced).
bool take_waiting_stop(OrderMap& map, const std::shared_ptr<OrderData>& stop);
std::vector<std::shared_ptr<OrderData>> live_orders(const OrderMap& map);  // snapshot in map order
// Snapshot of the orders that can fill in map order, then the waiting stops in placement order.
std::vector<std::shared_ptr<OrderData>> filed_orders(const OrderMap& map);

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
