#pragma once

#include <vector>

#include "backtest/backtest_data.hpp"
#include "backtest/maintenance_estimate.hpp"
#include "backtest/process_orders.hpp"
#include "context/flush.hpp"

namespace zarn {

// Cross-margin liquidation over a run's swaps. Each step, after funding and before matching, the swap account's
// value (margin.total plus the unrealised P&L of every swap side) is compared with its maintenance margin (the
// notional of every held swap side at its last price times the instrument's maintenance rate). Below it, every live
// swap order is cancelled, every swap side is closed whole at its last price as taker, and what the closing leaves
// of margin.total below 0 is the shortfall, which the account does not carry: margin.total becomes 0.
class Liquidation {
 public:
  // Nothing to check unless the backtest liquidates; the maintenance rate of an instrument is its override, else
  // 1 / (2 * max_lever), half the initial margin at its largest leverage.
  static Result<Liquidation> open(const BacktestData& backtest, const Exchange& exchange);

  // Liquidates when the account has fallen below its maintenance margin: cancels and closes everything, writes one
  // Warn line, then calls the cancellations' order hooks and, for each closing fill, its order, position and margin
  // hooks. The first hook error ends it.
  Status check(const Exchange& exchange) {
    if (swaps_.empty() || nothing_held(*exchange.context)) return Status::success();
    return check_account(exchange);
  }

 private:
  // The step's refresh found every instrument settled: nothing held anywhere, nothing to check. Read without the
  // context's lock, as the refresh writes it: on the thread that holds the interpreter lock.
  static bool nothing_held(const ContextData& context) {
    return context.accounts_settled && flush_mode() != FlushMode::FromScratch;
  }

  Liquidation(std::vector<MarginedSwap> swaps, const VolumeData* margin) : swaps_(std::move(swaps)), margin_(margin) {}
  Status check_account(const Exchange& exchange);
  Status liquidate(const Exchange& exchange, Decimal value, Decimal maintenance);

  std::vector<MarginedSwap> swaps_;  // the run's swaps in instrument order; none when the backtest does not liquidate
  const VolumeData* margin_;  // the context's, which it never replaces
  Approximated approximate_margin_;
};

}  // namespace zarn
