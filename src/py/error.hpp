#pragma once

#include <Python.h>

#include <string>

#include "helpers/error/result.hpp"
#include "py/ref.hpp"

namespace zarn::py {

// Takes the exception currently set in the interpreter into an Error (clearing it).
Error fetch_error();

// Creates an exception of `type` with `message` and wraps it, without leaving it set.
Error make_error(PyObject* type, const std::string& message);
inline Error type_error(const std::string& message) { return make_error(PyExc_TypeError, message); }
inline Error value_error(const std::string& message) { return make_error(PyExc_ValueError, message); }

// The one place where an Error becomes a Python exception: a captured Python exception is raised again as the
// same object; any other error becomes RuntimeError with the rendered message.
void raise(const Error& error);

// Ends a Python-facing call: returns the new reference, or raises the error and returns null.
PyObject* finish(Result<Ref> result);

// Raises the C++ exception being handled as MemoryError (std::bad_alloc) or RuntimeError with its text.
void raise_cpp_exception();

// `finish` of what `body` returns, for every entry from the interpreter into the core: any allocation there may
// throw, and a C++ exception must not unwind through the interpreter.
template <class Body>
PyObject* finish_guarded(Body&& body) noexcept {
  try {
    return finish(body());
  } catch (...) {
    raise_cpp_exception();
    return nullptr;
  }
}

// Wraps a new reference returned by a C-API call: null means the interpreter has set an exception.
Result<Ref> check(PyObject* new_reference);

}  // namespace zarn::py
