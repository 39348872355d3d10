#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "helpers/decimal/decimal.hpp"
#include "types/order/order.hpp"

namespace zarn {

// The stops of one instrument that wait for their trigger, sorted by trigger per side: a buy stop triggers when an
// opening price is at or above its trigger, so the lowest comes first; a sell stop at or below, so the highest. A
// pass asks the book only whether the price reaches the first of either side, so a waiting stop costs nothing per
// step while no price reaches it.
class StopBook {
 public:
  void add(const std::shared_ptr<OrderData>& order);  // a stop with its trigger, side and sequence set
  void remove(const OrderData& order);                 // a stop added before; nothing if it is not there
  bool empty() const { return buys_.empty() && sells_.empty(); }

  // False only when an opening price of `open` surely reaches no stop: a comparison of doubles, kept a little
  // short of the triggers so that it never misses one the exact comparison would find.
  bool may_trigger(double open) const { return open >= buy_floor_ || open <= sell_ceiling_; }

  // The stops that `price` reaches, in the order they were placed.
  std::vector<std::shared_ptr<OrderData>> reached(Decimal price) const;

 private:
  struct Key {
    Decimal trigger;
    uint64_t sequence;
  };
  struct LowestFirst {
    bool operator()(const Key& a, const Key& b) const {
      return a.trigger != b.trigger ? a.trigger < b.trigger : a.sequence < b.sequence;
    }
  };
  struct HighestFirst {
    bool operator()(const Key& a, const Key& b) const {
      return a.trigger != b.trigger ? a.trigger > b.trigger : a.sequence < b.sequence;
    }
  };

  void update_bounds();

  std::map<Key, std::shared_ptr<OrderData>, LowestFirst> buys_;
  std::map<Key, std::shared_ptr<OrderData>, HighestFirst> sells_;
  double buy_floor_ = std::numeric_limits<double>::infinity();
  double sell_ceiling_ = -std::numeric_limits<double>::infinity();
};

}  // namespace zarn
