#pragma once

#include <Python.h>

#include "py/args.hpp"
#include "py/ref.hpp"

namespace zarn::context_static {

// Context's static helpers: order ids and time conversions. They need no context state.
Result<py::Ref> new_id(PyObject*);
Result<py::Ref> str_to_time(PyObject*, const py::Arguments& arguments);
Result<py::Ref> time_to_str(PyObject*, const py::Arguments& arguments);
Result<py::Ref> nanos_to_time(PyObject*, const py::Arguments& arguments);
Result<py::Ref> millis_to_time(PyObject*, const py::Arguments& arguments);

}  // namespace zarn::context_static
