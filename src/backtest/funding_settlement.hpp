#pragma once

#include <span>

#include "backtest/funding_schedule.hpp"
#include "backtest/process_orders.hpp"

namespace zarn {

// Settles the funding due at one step, event by event: every held side of the event's swap pays (long) or earns
// (short) size * opening price * rate when the rate is positive, the other way round when it is negative, into
// margin.total and the side's funding sum. Each payment is followed by the account refresh, a Debug line, its
// record in the context's fill log (when kept) and the margin hook. A figure beyond Decimal or the hook's error ends it; the payments made before stay.
Status settle_funding(const Exchange& exchange, std::span<const FundingEvent> due);

}  // namespace zarn
