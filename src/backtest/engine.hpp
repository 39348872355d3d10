/*
 * Lets code that knows only the Runtime interface run a backtest and trade in it.
 */
#pragma once

#include <memory>

#include "backtest/backtest_data.hpp"
#include "runtime/runtime.hpp"

namespace zarn {

// The backtest engine behind the context's Runtime handle.
class BacktestEngine final : public Runtime {
 public:
  explicit BacktestEngine(std::shared_ptr<BacktestData> data) : data_(std::move(data)) {}

  Status run() override;
  Result<PlaceOrderResult> place_order(OrderRequest request) override;
  Result<CancelOrderResult> cancel_order(Codes code, const std::string& id) override;
  // Succeeds without touching the backtest data.
  Status set_lever() override { return Status::success(); }

 private:
  // Shared ownership keeps the data alive as long as the engine.
  std::shared_ptr<BacktestData> data_;
};

}  // namespace zarn
