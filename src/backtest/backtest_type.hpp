#pragma once

#include <memory>

#include "backtest/backtest_data.hpp"
#include "py/ref.hpp"
#include "py/type.hpp"

namespace zarn {

py::LazyType& backtest_type();
// A Backtest view holding `owner`, the object that owns the backtest's engine and strategy.
Result<py::Ref> backtest_to_python(std::shared_ptr<BacktestData> backtest, const py::Ref& owner);

}  // namespace zarn
