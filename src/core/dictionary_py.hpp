#pragma once

#include <Python.h>

#include "helpers/error/result.hpp"
#include "py/args.hpp"
#include "py/ref.hpp"

namespace zarn {

// `__dictionary(values)`: (indices, distinct) of a list: the distinct values other than None in the order they
// first appear, and per value its index among them as int32 bytes, -1 for None. Values are told apart as a
// dict tells its keys apart, each looked up once unless it is the value before it.
Result<py::Ref> dictionary_py(PyObject* module, const py::Arguments& arguments);

}  // namespace zarn
