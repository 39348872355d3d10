#include "py/type.hpp"

#include "py/error.hpp"

namespace zarn::py {

namespace {

// The class of the module's classes: `type` in every respect but its identity, which lets copyreg pickle them
// (and only them) as references to the package. Their module reads "builtins", where pickle would otherwise look
// them up by name and fail. No base-type flag: it cannot be subclassed either. Its support for the cycle collector
// is inherited from type.
PyType_Slot core_class_slots[] = {{0, nullptr}};
PyType_Spec core_class_spec = {"builtins.CoreClass", 0, 0, kTypeFlags, core_class_slots};

Result<PyTypeObject*> core_class() {
  static PyObject* created = nullptr;  // kept for the life of the process, like the classes it makes
  if (created == nullptr) {
    created = PyType_FromSpecWithBases(&core_class_spec, reinterpret_cast<PyObject*>(&PyType_Type));
    if (created == nullptr) return fetch_error();
  }
  return reinterpret_cast<PyTypeObject*>(created);
}

}  // namespace

Result<PyTypeObject*> LazyType::create() {
  ZARN_TRY(PyTypeObject * metaclass, core_class());
  PyObject* created = PyType_FromMetaclass(metaclass, nullptr, type_spec_, nullptr);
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
