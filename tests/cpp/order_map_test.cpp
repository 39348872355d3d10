/*
 * Checks the order map in two parts: how entries are stored, found, replaced and removed by id,
 * and how open sizes are summed for a direction. The helpers build a map from a short list, and
 * the entry tests then read it back through live_orders, so they pin the sequence as well as the
 * membership. The size tests compare decimals as text, which also fixes the number of decimal
 * places.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "decimal_text.hpp"
#include "helpers/decimal/decimal.hpp"
#include "types/order/order_map.hpp"

namespace zarn {
namespace {

using testing::number;
using testing::text;

// Sets just the id, which is enough for the entry tests; map_with_orders fills in the fields that
// the size sums depend on.
std::shared_ptr<OrderData> order(std::string id) {
  auto made = std::make_shared<OrderData>();
  made->id = std::move(id);
  return made;
}

// Inserts in list order, which the snapshot comparisons rely on. Ids should be distinct, since a
// repeated one replaces the earlier order instead of adding an entry.
std::unique_ptr<OrderMap> map_with_ids(std::initializer_list<std::string_view> ids) {
  auto map = std::make_unique<OrderMap>();
  for (std::string_view id : ids) insert_order(*map, order(std::string(id)));
  return map;
}

using Ids = std::vector<std::string>;

// The ids of the snapshot of live orders, in map order.
Ids order_ids(const OrderMap& map) {
  Ids ids;
  for (const auto& live : live_orders(map)) ids.push_back(live->id);
  return ids;
}

TEST(OrderMapEntries, KeepInsertionOrder) {
  const auto map = map_with_ids({"b", "c", "a"});
  EXPECT_EQ(order_ids(*map), (Ids{"b", "c", "a"}));
}

TEST(OrderMapEntries, FindAndContainsByIdOnly) {
  OrderMap map;
  const auto a = order("a");
  insert_order(map, a);
  EXPECT_EQ(find_order(map, "a"), a);
  EXPECT_TRUE(contains_order(map, "a"));
  EXPECT_EQ(find_order(map, "x"), nullptr);
  EXPECT_FALSE(contains_order(map, "x"));
  EXPECT_EQ(find_order(OrderMap{}, "a"), nullptr);
}

TEST(OrderMapEntries, InsertingAPresentIdReplacesTheOrderInPlace) {
  const auto map = map_with_ids({"a", "b"});
  const auto replacement = order("a");
  insert_order(*map, replacement);
  // The replacement keeps the first place and adds no entry, while the lookup below returns the
  // new pointer.
  EXPECT_EQ(order_ids(*map), (Ids{"a", "b"}));
  EXPECT_EQ(find_order(*map, "a"), replacement);
}

struct RemovalCase {
  std::string_view removed;
  Ids remaining;
};

TEST(OrderMapEntries, RemovalMovesTheLastEntryIntoTheHole) {
  // Removing "a" from a, b, c puts c in the first slot, giving c, b. Removing the last entry moves
  // nothing, and an unknown id leaves the map unchanged. Insertion order is therefore not kept
  // after a removal.
  const RemovalCase cases[] = {
      {"a", {"c", "b"}},
      {"b", {"a", "c"}},
      {"c", {"a", "b"}},
      {"x", {"a", "b", "c"}},
  };
  for (const RemovalCase& test : cases) {
    const auto map = map_with_ids({"a", "b", "c"});
    const std::string removed(test.removed);
    // Looked up before the removal, because afterwards the map no longer holds it. For "x" this is
    // null, which remove_order must return too.
    const auto expected = find_order(*map, removed);
    EXPECT_EQ(remove_order(*map, removed), expected) << removed;
    EXPECT_EQ(order_ids(*map), test.remaining) << removed;
    // Lookup by id must still work for the entry that changed position, not just for those that
    // stayed put.
    for (const std::string& id : test.remaining) EXPECT_TRUE(contains_order(*map, id)) << removed;
    EXPECT_FALSE(contains_order(*map, removed)) << removed;
  }
}

TEST(OrderMapEntries, AnOrderOutlivesItsRemoval) {
  const auto map = map_with_ids({"a"});
  const auto removed = remove_order(*map, "a");
  // Stops here on null, since the next line dereferences the pointer.
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->id, "a");
  EXPECT_EQ(order_ids(*map), Ids{});
  EXPECT_EQ(remove_order(*map, "a"), nullptr);
}

struct LiveOrder {
  Direction direction;
  Side side;
  OrderStatus status;
  std::string_view size;
  std::string_view deal_size;
};

// Shared by both size tests: the orders to insert, the direction to sum for and the expected total
// as text.
struct FrozenSizeCase {
  const char* name;
  std::vector<LiveOrder> orders;
  Direction direction;
  std::string_view expected;
};

// Uses each order's index as its id, so otherwise identical orders stay separate entries and all
// count towards the sum.
std::unique_ptr<OrderMap> map_with_orders(const std::vector<LiveOrder>& orders) {
  auto map = std::make_unique<OrderMap>();
  for (size_t i = 0; i < orders.size(); ++i) {
    auto made = order(std::to_string(i));
    made->direction = orders[i].direction;
    made->side = orders[i].side;
    made->status = orders[i].status;
    made->size = number(orders[i].size);
    made->deal_size = number(orders[i].deal_size);
    insert_order(*map, made);
  }
  return map;
}

TEST(OrderMapFrozenSize, CountsTheOpenSizeOfLiveOrdersThatAddToTheDirection) {
  using enum Direction;
  using enum Side;
  using enum OrderStatus;
  // An order counts when it is Pending or New, has the requested direction, and is a Buy for Long
  // or a Sell for Short. It adds size minus deal_size: in the last case 1.5 + (2.25 - 0.05) gives
  // 3.70, with the trailing zero kept.
  const FrozenSizeCase cases[] = {
      {"empty map", {}, Long, "0"},
      {"reducing sell not counted", {{Long, Buy, Pending, "5", "0"}, {Long, Sell, Pending, "3", "0"}}, Long, "5"},
      {"deal size subtracted", {{Long, Buy, New, "5", "2"}}, Long, "3"},
      {"finished orders not counted",
       {{Long, Buy, Complete, "5", "5"}, {Long, Buy, Cancel, "4", "0"}, {Long, Buy, New, "1", "0"}},
       Long,
       "1"},
      {"short sell counted for short",
       {{Short, Sell, Pending, "2", "0"}, {Short, Buy, New, "7", "0"}, {Long, Buy, New, "9", "0"}},
       Short,
       "2"},
      {"other direction not counted", {{Long, Buy, New, "5", "0"}, {Short, Sell, Complete, "1", "0"}}, Short, "0"},
      {"exact decimal sum", {{Long, Buy, New, "1.5", "0"}, {Long, Buy, Pending, "2.25", "0.05"}}, Long, "3.70"},
  };
  for (const FrozenSizeCase& test : cases) {
    const Result<Decimal> frozen = get_fronze_size(*map_with_orders(test.orders), test.direction);
    // A failed result has no total to compare, so the test ends here and reports the error's
    // message.
    ASSERT_TRUE(frozen.ok()) << test.name << ": " << frozen.error().message();
    EXPECT_EQ(frozen->to_string(), test.expected) << test.name;
  }
}

TEST(OrderMapFrozenSize, CountsTheOpenSizeOfLiveOrdersThatReduceTheDirection) {
  using enum Direction;
  using enum Side;
  using enum OrderStatus;
  // The mirror of the test above: a Sell counts for Long and a Buy for Short. In the second case
  // the Buy is ignored and the Sell leaves 3 - 1 = 2.
  const FrozenSizeCase cases[] = {
      {"empty map", {}, Long, "0"},
      {"opening buy not counted", {{Long, Buy, Pending, "5", "0"}, {Long, Sell, Pending, "3", "1"}}, Long, "2"},
      {"short buy reduces short", {{Short, Buy, New, "4", "0"}, {Short, Sell, New, "7", "0"}}, Short, "4"},
      {"finished and other side not counted",
       {{Long, Sell, Cancel, "5", "0"}, {Short, Buy, New, "1", "0"}, {Long, Sell, New, "0.5", "0"}},
       Long,
       "0.5"},
  };
  for (const FrozenSizeCase& test : cases) {
    const Result<Decimal> reserved = get_reducing_size(*map_with_orders(test.orders), test.direction);
    ASSERT_TRUE(reserved.ok()) << test.name << ": " << reserved.error().message();
    EXPECT_EQ(reserved->to_string(), test.expected) << test.name;
  }
}

TEST(OrderMapFrozenSize, ReportsAnOverflowingTotal) {
  constexpr std::string_view kMax = testing::kMaxDecimal;
  using enum Direction;
  using enum Side;
  using enum OrderStatus;
  // Each order's open size is the maximum and fits by itself; adding the second goes past the
  // range. The failure must come back as an error in the result, not as a wrapped or capped total.
  const auto map = map_with_orders({{Long, Buy, New, kMax, "0"}, {Long, Buy, New, kMax, "0"}});
  const Result<Decimal> frozen = get_fronze_size(*map, Long);
  ASSERT_FALSE(frozen.ok());
  EXPECT_EQ(frozen.error().message(), "Decimal overflow");
}

}  // namespace
}  // namespace zarn
