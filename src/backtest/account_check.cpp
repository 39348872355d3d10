/*
 * Decides whether the account can carry an order, without changing the account. An opening order
 * is weighed against available cash or margin, while a reducing one goes through reducible, which
 * takes the size reserved by live reducing orders off the quantity held. A refusal is an ordinary
 * result carrying its reason and text; failed arithmetic comes back as an error instead.
 */
#include "backtest/account_check.hpp"

#include "context/flush.hpp"
#include "types/base/codes.hpp"
#include "types/base/record.hpp"

namespace zarn {
namespace {

// The open size of the live orders that reduce `direction`, from the map's running sum; the check mode also walks
// the orders and fails unless both agree in value and scale.
Result<Decimal> reducing_size(const OrderMap& orders, Direction direction) {
  ZARN_TRY(const Decimal kept, kept_open_size(orders, direction, false));
  if (flush_mode() != FlushMode::Checked) return kept;
  ZARN_TRY(const Decimal walked, get_reducing_size(orders, direction));
  // The text is compared as well because equal values can differ in scale, as 1.5 and 1.50 do.
  if (walked == kept && walked.to_string() == kept.to_string()) return kept;
  return Error("reducing open size differs from a walk over the orders: " + kept.to_string() +
               " != " + walked.to_string());
}

}  // namespace

Decimal available_balance(const ContextData& context, std::shared_ptr<VolumeData> ContextData::*balance) {
  return read_field(*read_field(context, balance), &VolumeData::avail);
}

std::string describe(Codes code, const Decimal& size) {
  return "交易对: " + std::string(member_name(code)) + ", 数量: " + size.to_string();
}

Result<Decimal> reducible(const PositionData& position, Direction direction,
                          std::initializer_list<const OrderData*> excluded) {
  const auto side =
      read_field(position, direction == Direction::Long ? &PositionData::long_side : &PositionData::short_side);
  const Decimal held = read_field(*read_field(*side, &DirectionPositionData::size), &VolumeData::avail);
  const std::shared_ptr<OrderMap> orders = read_field(position, &PositionData::orders);
  ZARN_TRY(Decimal reserved, reducing_size(*orders, direction));
  for (const OrderData* order : excluded) {
    if (order == nullptr) continue;
    // Held to the end of this pass, so the checks and the subtraction see one state of the order.
    std::shared_lock lock(order->mutex);
    // Only an order the running sum counts: live in the map, reducing the same side.
    if (!order->counted_open || order->direction != direction || opens(order->direction, order->side)) continue;
    // Gives back what the sum holds for this order: with 5 held, 3 reserved and 2 of that
    // excluded, 4 remain. An order listed twice would be given back twice.
    ZARN_TRY(reserved, sub(reserved, *order->counted_open));
  }
  // Negative when more is reserved than held, which refuses any positive size.
  return sub(held, reserved);
}

Result<std::optional<Refusal>> entry_refusal(const ContextData& context, const PositionData& position,
                                             const Ask& ask) {
  if (opens(ask.direction, ask.side)) {
    ZARN_TRY(Decimal needed, mul(ask.price, ask.size));
    if (is_spot(ask.code)) {
      const Decimal available = available_balance(context, &ContextData::cash);
      if (available >= needed) return std::nullopt;
      return Refusal{RefusalReason::Cash, "资金不足. " + describe(ask.code, ask.size) + ", 可用资金: " +
                                              available.to_string() + ", 所需资金: " + needed.to_string()};
    }
    // A price of 100, size 2 and leverage 5 need 200 / 5 = 40 of margin.
    ZARN_TRY(needed, div(needed, read_field(position, &PositionData::lever)));
    const Decimal available = available_balance(context, &ContextData::margin);
    if (available >= needed) return std::nullopt;
    return Refusal{RefusalReason::Margin, "保证金不足. " + describe(ask.code, ask.size) + ", 可用保证金: " +
                                              available.to_string() + ", 所需保证金: " + needed.to_string()};
  }
  // With nothing excluded, 3 held and 2 reserved leave 1: asking for exactly 1 passes, 1.5 is
  // refused.
  ZARN_TRY(const Decimal available, reducible(position, ask.direction, {}));
  if (available >= ask.size) return std::nullopt;
  return Refusal{RefusalReason::Position,
                 "持仓不足. " + describe(ask.code, ask.size) + ", 可用持仓: " + available.to_string()};
}

}  // namespace zarn
