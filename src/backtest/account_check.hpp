#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "context/context_data.hpp"
#include "context/refusals.hpp"
#include "helpers/error/result.hpp"

namespace zarn {

// What one order asks of the account: its instrument, direction, side, size and the price it is valued at.
struct Ask {
  Codes code{};
  Direction direction{};
  Side side{};
  Decimal size;
  Decimal price;
};

// "交易对: X, 数量: S": how every refusal and cancellation names the order.
std::string describe(Codes code, const Decimal& size);

// The avail figure of the cash or the margin as of the last account refresh.
Decimal available_balance(const ContextData& context, std::shared_ptr<VolumeData> ContextData::*balance);

// Order entry's account check: the refusal, or nothing when the account can carry the order. An opening order
// needs its value (over the leverage on a swap) of the available cash or margin; a reducing one needs its size of
// the side's available quantity, less what the live reducing orders already count on.
Result<std::optional<Refusal>> entry_refusal(const ContextData& context, const PositionData& position,
                                             const Ask& ask);

// What a reducing order can still count on of its side: the side's available quantity less the open size of the
// live reducing orders on it, leaving out `excluded` (the order itself, and the partner that its fill cancels).
Result<Decimal> reducible(const PositionData& position, Direction direction,
                          std::initializer_list<const OrderData*> excluded);

}  // namespace zarn
