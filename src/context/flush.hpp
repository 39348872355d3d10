#pragma once

#include "context/context_data.hpp"
#include "helpers/error/result.hpp"

namespace zarn {

// Recomputes every derived account figure from the held positions, the live orders, the last prices and the cash
// and margin totals: sizes held back, unrealised P&L, cash held back, margin held back. Fails only when a figure
// leaves the range of Decimal (or a swap leverage of 0 has something to divide).
Status flush(ContextData& context);

}  // namespace zarn
