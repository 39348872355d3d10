/*
 * Forwards the engine's calls to the free functions that do the work, handing each the shared
 * backtest data.
 */
#include "backtest/engine.hpp"

#include "backtest/order_entry.hpp"
#include "backtest/run.hpp"

namespace zarn {

Status BacktestEngine::run() { return run_backtest(*data_); }

Result<PlaceOrderResult> BacktestEngine::place_order(OrderRequest request) {
  // Unqualified, the name would find this method itself.
  return zarn::place_order(*data_, std::move(request));
}

Result<CancelOrderResult> BacktestEngine::cancel_order(Codes code, const std::string& id) {
  return zarn::cancel_order(*data_, code, id);
}

}  // namespace zarn
