#pragma once

#include "backtest/backtest_data.hpp"
#include "runtime/runtime.hpp"

namespace zarn {

// Checks the account against the order, files it, refreshes the account and calls the order hook.
Result<PlaceOrderResult> place_order(const BacktestData& backtest, OrderRequest request);

// Takes the order out of its map as cancelled, refreshes the account and calls the order hook.
Result<CancelOrderResult> cancel_order(const BacktestData& backtest, Codes code, const std::string& id);

}  // namespace zarn
