#pragma once

#include <memory>

#include "backtest/backtest_data.hpp"
#include "py/ref.hpp"
#include "py/type.hpp"

namespace zarn {

py::LazyType& backtest_type();
Result<py::Ref> backtest_to_python(std::shared_ptr<BacktestData> backtest);

}  // namespace zarn
