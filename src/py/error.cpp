#include "py/error.hpp"

#include <exception>
#include <new>

namespace zarn::py {
namespace {

Error wrap(PyObject* exception) {
  return Error::python(std::shared_ptr<_object>(exception, [](PyObject* object) { Py_DECREF(object); }));
}

}  // namespace

Error fetch_error() {
  PyObject* exception = PyErr_GetRaisedException();
  if (exception == nullptr) {
    // A C-API call failed without saying why; keep the failure visible rather than losing it.
    return Error("internal error: a Python call failed without setting an exception");
  }
  return wrap(exception);
}

Error make_error(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  return fetch_error();
}

void raise(const Error& error) {
  if (const auto& exception = error.python_exception()) {
    PyErr_SetRaisedException(Py_NewRef(exception.get()));
    return;
  }
  PyErr_SetString(PyExc_RuntimeError, error.render().c_str());
}

PyObject* finish(Result<Ref> result) {
  if (!result.ok()) {
    raise(result.error());
    return nullptr;
  }
  return std::move(result).value().release();
}

void raise_cpp_exception() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "unknown C++ exception");
  }
}

Result<Ref> check(PyObject* new_reference) {
  if (new_reference == nullptr) return fetch_error();
  return Ref::steal(new_reference);
}

}  // namespace zarn::py
