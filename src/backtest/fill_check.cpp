#include "backtest/fill_check.hpp"

#include "backtest/account_check.hpp"
#include "types/base/codes.hpp"
#include "types/base/record.hpp"

namespace zarn {
namespace {

// The fields of the order the check decides on, read under one lock.
struct Terms {
  std::string id;
  Codes code{};
  Direction direction{};
  Side side{};
  Decimal size;
  Decimal frozen_cash;
  Decimal frozen_margin;
};

Terms read_terms(const OrderData& order) {
  std::shared_lock lock(order.mutex);
  return {order.id, order.code, order.direction, order.side, order.size, order.frozen_cash, order.frozen_margin};
}

std::string cancelled(const char* reason, const Terms& terms) {
  return std::string(reason) + ", 订单已撤销. " + describe(terms.code, terms.size);
}

// Enough when available >= needed; otherwise the cancellation text with both figures and the shortfall. A need
// beyond the range of Decimal (a size no account could pay for) is more than any account holds: the order is
// cancelled like any other it cannot pay for, rather than ending the run half-way through its fill.
Result<Payable> pay_from(const Terms& terms, const char* reason, const char* available_name, Decimal available,
                         const char* needed_name, const Result<Decimal>& needed) {
  const std::string shown = cancelled(reason, terms) + ", " + available_name + ": " + available.to_string() + ", " +
                            needed_name + ": ";
  if (!needed.ok()) return Payable{Decimal(), shown + "超出范围, 订单id: " + terms.id};
  if (available >= *needed) return Payable{terms.size, std::nullopt};
  ZARN_TRY(const Decimal shortfall, sub(*needed, available));
  return Payable{Decimal(), shown + needed->to_string() + ", 缺口: " + shortfall.to_string() + ", 订单id: " + terms.id};
}

// An opening swap order needs its value over the leverage, and its fee, of the margin.
Result<Decimal> margin_needed(Decimal price, Decimal size, Decimal lever, Decimal rate) {
  ZARN_TRY(const Decimal value, mul(price, size));
  ZARN_TRY(const Decimal margin, div(value, lever));
  ZARN_TRY(const Decimal fee, mul(value, rate));
  return add(margin, fee);
}

}  // namespace

Result<Payable> payable(const ContextData& context, const PositionData& position, const OrderData& order,
                        Decimal price, Decimal rate, const OrderData* partner) {
  const Terms terms = read_terms(order);
  if (!opens(terms.direction, terms.side)) {
    ZARN_TRY(const Decimal available, reducible(position, terms.direction, {&order, partner}));
    if (available >= terms.size) return Payable{terms.size, std::nullopt};
    if (available.is_positive()) return Payable{available, std::nullopt};
    return Payable{Decimal(), cancelled("持仓不足", terms) + ", 可用持仓: " + available.to_string() +
                                  ", 订单id: " + terms.id};
  }
  if (is_spot(terms.code)) {
    // The fee of a spot buy is paid in the coin bought.
    ZARN_TRY(const Decimal available, add(available_balance(context, &ContextData::cash), terms.frozen_cash));
    return pay_from(terms, "资金不足", "可用资金", available, "所需资金", mul(price, terms.size));
  }
  ZARN_TRY(const Decimal available, add(available_balance(context, &ContextData::margin), terms.frozen_margin));
  return pay_from(terms, "保证金不足", "可用保证金", available, "所需保证金",
                  margin_needed(price, terms.size, read_field(position, &PositionData::lever), rate));
}

}  // namespace zarn
