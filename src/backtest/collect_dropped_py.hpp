#pragma once

namespace zarn {

// Before a run loads its candles: gives back the candles that dropped backtests still hold, when there may be
// many of them (see the source for the rule).
void collect_dropped_backtests();

}  // namespace zarn
