#pragma once

#include <Python.h>

#include "helpers/error/result.hpp"
#include "py/args.hpp"
#include "py/ref.hpp"

namespace zarn {

// `__finished_values(backtest, values, counts, name)`: an object whose `[i]` is what `values` (float64 bytes, one
// value per candle) holds among its finished part while `backtest` runs, by position from the front or, negative,
// from the back, as a Python float. The finished part at each row of the run is `counts` (int64 bytes, one count
// per row) or, with counts None, the row itself; beyond it the IndexError names the indicator `name`. Read every
// minute by strategies, so it costs a plain index.
Result<py::Ref> finished_values_py(PyObject* module, const py::Arguments& arguments);

}  // namespace zarn
