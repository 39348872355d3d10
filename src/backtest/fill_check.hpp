#pragma once

#include <optional>
#include <string>

#include "context/context_data.hpp"
#include "helpers/error/result.hpp"

namespace zarn {

// What the account lets a market order or a stop fill: its size, or less for a reducing order whose side holds
// less, or nothing, with the text of its cancellation, when the account cannot pay for it.
struct Payable {
  Decimal size;
  std::optional<std::string> shortfall;
};

// Checks `order` against the account as it fills at `price` paying `rate`. An opening spot buy needs its value of
// the available cash, an opening swap order its value over the leverage plus its fee of the available margin,
// each counting what the order itself holds back as available; a reducing order gets what its side can still give,
// not counting the open size of `partner`, which its fill cancels.
Result<Payable> payable(const ContextData& context, const PositionData& position, const OrderData& order,
                        Decimal price, Decimal rate, const OrderData* partner);

}  // namespace zarn
