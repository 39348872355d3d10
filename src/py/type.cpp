#include "py/type.hpp"

#include "py/error.hpp"

namespace zarn::py {

Result<PyTypeObject*> LazyType::create() {
  PyObject* created = PyType_FromSpec(type_spec_);
  if (created == nullptr) return fetch_error();
  // Cached before initialisation so that initialisation can create instances of the type itself.
  type_ = reinterpret_cast<PyTypeObject*>(created);
  if (initialise_ != nullptr) {
    Status status = initialise_(type_);
    if (!status.ok()) {
      type_ = nullptr;
      Py_DECREF(created);
      return std::move(status).error();
    }
  }
  return type_;  // the cache owns the reference for the rest of the process
}

PyObject* no_constructor(PyTypeObject* type, PyObject*, PyObject*) {
  PyErr_Format(PyExc_TypeError, "No constructor defined for %s", _PyType_Name(type));
  return nullptr;
}

Status add_class_attribute(PyTypeObject* type, const char* name, PyObject* value) {
  if (PyDict_SetItemString(type->tp_dict, name, value) < 0) return fetch_error();
  PyType_Modified(type);
  return Status::success();
}

}  // namespace zarn::py
