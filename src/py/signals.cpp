#include "py/signals.hpp"

#include <Python.h>

#include <optional>
#include <utility>

#include "py/error.hpp"

namespace zarn::py {

namespace {

// The exception note_signals took, until check_signals hands it on; the interpreter lock guards it. Never
// destroyed: it may hold a Python object when the interpreter is already gone.
std::optional<Error>& noted = *new std::optional<Error>;

}  // namespace

Status check_signals() {
  if (noted) return *std::exchange(noted, std::nullopt);
  if (PyErr_CheckSignals() < 0) return fetch_error();
  return Status::success();
}

Status note_signals() {
  if (!noted && PyErr_CheckSignals() < 0) noted = fetch_error();
  return noted ? Status(*noted) : Status::success();
}

}  // namespace zarn::py
