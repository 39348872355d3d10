#pragma once

#include <cstdint>

#include "context/context_data.hpp"
#include "helpers/error/result.hpp"

namespace zarn {

// Recomputes every derived account figure from the held positions, the live orders, the last prices and the cash
// and margin totals: sizes held back, unrealised P&L, cash held back, margin held back. Fails only when a figure
// leaves the range of Decimal or, when checked, when the skipping refresh and a full recompute disagree.
Status flush(ContextData& context);

// What `flush` does with the figures a recompute would only write again: those of an instrument that has stayed
// idle (no orders, nothing held) since a refresh wrote all its figures at a price, the sizes, cash and margin an
// instrument holds back while its holdings and orders stay the same, and the P&L of a held position while those
// and its fed opening price stay the same.
enum class FlushMode : uint8_t {
  SkipSettled,  // keep them as they are
  FromScratch,  // recompute them like every other figure
  Checked,      // keep them, then recompute everything from scratch and fail unless every figure came out identical
};

// The mode of every later `flush` in the process: Checked when the environment has ZARN_CHECK_REFRESH=1 at the
// first call, SkipSettled otherwise, until set.
FlushMode flush_mode();
void set_flush_mode(FlushMode mode);

}  // namespace zarn
