#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "decimal_text.hpp"
#include "types/order/order_map.hpp"

namespace zarn {
namespace {

using testing::number;

std::shared_ptr<OrderData> stop(const char* id, Side side, const char* trigger) {
  auto made = std::make_shared<OrderData>();
  made->id = std::string(id);
  made->kind = OrderKind::Stop;
  made->side = side;
  made->direction = Direction::Long;
  made->size = number("1");
  made->trigger = number(trigger);
  return made;
}

std::vector<std::string> ids(const std::vector<std::shared_ptr<OrderData>>& orders) {
  std::vector<std::string> result;
  for (const auto& order : orders) result.push_back(order->id);
  return result;
}

// A buy stop triggers at or above its trigger, a sell stop at or below; the reached ones come in placement order.
TEST(StopBook, ReachesBuysAtOrAboveAndSellsAtOrBelowInPlacementOrder) {
  OrderMap map;
  file_stop(map, stop("sell 95", Side::Sell, "95"));
  file_stop(map, stop("buy 105", Side::Buy, "105"));
  file_stop(map, stop("sell 99", Side::Sell, "99"));
  file_stop(map, stop("buy 101", Side::Buy, "101"));

  EXPECT_TRUE(reached_stops(map, number("100")).empty());
  EXPECT_EQ(ids(reached_stops(map, number("99"))), (std::vector<std::string>{"sell 99"}));
  EXPECT_EQ(ids(reached_stops(map, number("95.0"))), (std::vector<std::string>{"sell 95", "sell 99"}));
  EXPECT_EQ(ids(reached_stops(map, number("105"))), (std::vector<std::string>{"buy 105", "buy 101"}));
}

// The quick test on the fed double never says no where the exact comparison would say yes, even a hair away, and
// says no well away from every trigger.
TEST(StopBook, TheDoubleBoundsNeverMissAStop) {
  OrderMap buys;
  file_stop(buys, stop("buy", Side::Buy, "100.0000000000001"));
  EXPECT_TRUE(may_trigger(buys, 100.0000000000001));
  EXPECT_FALSE(may_trigger(buys, 99.99));
  OrderMap sells;
  file_stop(sells, stop("sell", Side::Sell, "0.0999999999999999"));
  EXPECT_TRUE(may_trigger(sells, 0.0999999999999999));
  EXPECT_FALSE(may_trigger(sells, 0.1001));
  EXPECT_FALSE(may_trigger(OrderMap(), 1e300));
}

// Waiting stops are found, counted and removed by id like any order, yet stay out of the orders that can fill and
// of every running sum.
TEST(StopBook, WaitingStopsAreLookedUpButNeverCounted) {
  OrderMap map;
  file_stop(map, stop("s", Side::Sell, "95"));
  EXPECT_TRUE(contains_order(map, "s"));
  EXPECT_EQ(all_orders(map).size(), 1u);
  EXPECT_TRUE(live_orders(map).empty());
  EXPECT_EQ(kept_open_size(map, Direction::Long, false)->to_string(), "0");

  const std::shared_ptr<OrderData> waiting = find_order(map, "s");
  ASSERT_TRUE(take_waiting_stop(map, waiting));
  EXPECT_FALSE(take_waiting_stop(map, waiting));  // taken once only
  EXPECT_FALSE(contains_order(map, "s"));
  EXPECT_TRUE(reached_stops(map, number("1")).empty());

  // Filed as an order that can fill, it counts like one.
  insert_order(map, waiting);
  EXPECT_EQ(kept_open_size(map, Direction::Long, false)->to_string(), "1");
  EXPECT_EQ(remove_order(map, "s"), waiting);
}

// An id names one order: filing a stop under the id of an order replaces it, and the other way round.
TEST(StopBook, AnIdNamesOneOrderAcrossBothKinds) {
  OrderMap map;
  auto resting = std::make_shared<OrderData>();
  resting->id = std::string("x");
  resting->size = number("2");
  insert_order(map, resting);
  file_stop(map, stop("x", Side::Sell, "95"));
  EXPECT_TRUE(live_orders(map).empty());
  EXPECT_EQ(kept_open_size(map, Direction::Long, false)->to_string(), "0");
  EXPECT_EQ(all_orders(map).size(), 1u);

  insert_order(map, resting);
  EXPECT_TRUE(reached_stops(map, number("90")).empty());
  EXPECT_EQ(all_orders(map).size(), 1u);
  EXPECT_EQ(find_order(map, "x"), resting);
}

}  // namespace
}  // namespace zarn
