#pragma once

#include <Python.h>

#include "py/args.hpp"
#include "py/ref.hpp"

namespace zarn::context_methods {

// The strategy's order entry and log lines, on a Context view.
Result<py::Ref> place_order(PyObject* self, const py::Arguments& arguments);
Result<py::Ref> place_market_order(PyObject* self, const py::Arguments& arguments);
Result<py::Ref> place_stop_order(PyObject* self, const py::Arguments& arguments);
Result<py::Ref> cancel_order(PyObject* self, const py::Arguments& arguments);
Result<py::Ref> show_log(PyObject* self, const py::Arguments& arguments);

}  // namespace zarn::context_methods
