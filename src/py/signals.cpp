#include "py/signals.hpp"

#include <Python.h>

#include "py/error.hpp"

namespace zarn::py {

Status check_signals() {
  if (PyErr_CheckSignals() < 0) return fetch_error();
  return Status::success();
}

}  // namespace zarn::py
