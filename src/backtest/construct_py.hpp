#pragma once

#include <Python.h>

#include "helpers/error/result.hpp"
#include "py/ref.hpp"

namespace zarn {

// Backtest(strategy, params, begin, end, symbols, cash=1000, margin=1000, history_size=5000,
//          log_level=(LogLevel.Info, LogLevel.Info), funding=False, liquidation=False, maintenance={},
//          reuse_candles=False): converts and checks the configuration, builds the account and instruments,
// installs the engine and calls the three start-up hooks. Returns the new Backtest object.
Result<py::Ref> construct_backtest(PyObject* args, PyObject* kwargs);

}  // namespace zarn
