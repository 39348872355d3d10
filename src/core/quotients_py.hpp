#pragma once

#include <Python.h>

#include "helpers/error/result.hpp"
#include "py/args.hpp"
#include "py/ref.hpp"

namespace zarn {

// `__quotients(numerators, denominators)`: each numerator (a list of int) over its denominator (a list of int of
// the same length, or one int for all) as the nearest float64, ties to even, NaN over 0: the bytes of a float64
// array. None when a magnitude is 2^127 or more, for the caller to divide Python's integers instead.
Result<py::Ref> quotients_py(PyObject* module, const py::Arguments& arguments);

}  // namespace zarn
