#pragma once

#include <optional>
#include <string>

#include "context/context_data.hpp"
#include "helpers/decimal/decimal.hpp"
#include "helpers/time/time.hpp"
#include "types/base/enums.hpp"
#include "types/order/order.hpp"

namespace zarn {

// A completed order as the account stands when the strategy hears of it: the clock, the deal, the size held and
// the average entry price of the order's side after it, the cash and margin totals, and the order's own fields.
struct FillRecord {
  Time time{};
  Decimal size;
  Decimal price;
  Decimal fee;
  Decimal held;
  Decimal entry;
  Decimal cash;
  Decimal margin;
  std::string id;
  std::optional<std::string> remark;
  Codes code{};
  Direction direction{};
  Side side{};
  OrderKind kind{};
  bool liquidation = false;
};

// Reads the record of `order` now, each record under its own lock in turn. An instrument outside the run holds
// nothing: its size held and entry price read 0.
FillRecord read_fill_record(const ContextData& context, const OrderData& order);

}  // namespace zarn
