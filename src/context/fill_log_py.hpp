#pragma once

#include <Python.h>

#include "py/args.hpp"
#include "py/ref.hpp"

namespace zarn::context_methods {

// The context's fill log from Python. `keep_fill_log()` starts it; the readers give what it holds so far, empty
// while none is kept, and copy it under its lock before making any Python object.
Result<py::Ref> keep_fill_log(PyObject* self);
// [row] of the fills from the `start`-th on, each row laid out as `fill_row` gives it.
Result<py::Ref> fill_log(PyObject* self, const py::Arguments& arguments);
// [(time in nanoseconds since the epoch, code, direction, amount as text, fills before it)] of the funding
// payments from the `start`-th on.
Result<py::Ref> funding_log(PyObject* self, const py::Arguments& arguments);
// ({code: orders placed}, {code: orders cancelled}), each in the order the instruments first had one.
Result<py::Ref> order_counts(PyObject* self);

}  // namespace zarn::context_methods
