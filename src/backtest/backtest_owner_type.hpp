#pragma once

#include <memory>

#include "py/ref.hpp"
#include "runtime/runtime.hpp"
#include "strategy/strategy.hpp"

namespace zarn {

// The one Python object that owns a backtest: its engine (and through it the engine state and the context
// state) and the strategy's hooks. Every Backtest and Context view holds it. The garbage collector sees the
// hooks through it, so a backtest that nothing outside it reaches any more is freed with its strategy, even
// though the strategy keeps its context and backtest. The type is internal: Python code never meets it by name.
Result<py::Ref> new_backtest_owner(std::shared_ptr<Runtime> engine, std::shared_ptr<Strategy> strategy);

}  // namespace zarn
