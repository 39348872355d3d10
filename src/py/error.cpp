#include "py/error.hpp"

#include <exception>
#include <new>
#include <string_view>

namespace zarn::py {
namespace {

Error wrap(PyObject* exception) {
  return Error::python(std::shared_ptr<_object>(exception, [](PyObject* object) { Py_DECREF(object); }));
}

// Messages are UTF-8 by construction, but some carry bytes from outside (a time-zone text read from a file): those
// that are not UTF-8 are escaped rather than turning the error into a UnicodeDecodeError, and a NUL is kept rather
// than ending the message.
void set_exception(PyObject* type, std::string_view message) {
  PyObject* text = PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "backslashreplace");
  if (text == nullptr) return;  // the decoder has set MemoryError
  PyErr_SetObject(type, text);
  Py_DECREF(text);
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
  set_exception(type, message);
  return fetch_error();
}

void raise(const Error& error) {
  if (const auto& exception = error.python_exception()) {
    PyErr_SetRaisedException(Py_NewRef(exception.get()));
    return;
  }
  set_exception(PyExc_RuntimeError, error.render());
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
    set_exception(PyExc_RuntimeError, error.what());
  } catch (...) {
    set_exception(PyExc_RuntimeError, "unknown C++ exception");
  }
}

Result<Ref> check(PyObject* new_reference) {
  if (new_reference == nullptr) return fetch_error();
  return Ref::steal(new_reference);
}

}  // namespace zarn::py
