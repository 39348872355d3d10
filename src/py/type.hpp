#pragma once

#include <Python.h>

#include "helpers/error/result.hpp"

namespace zarn::py {

// A type object created from its PyType_Spec the first time it is needed and kept for the life of the process.
// Its name is "builtins.X" and its class "builtins.CoreClass", a type that lets pickle tell the module's classes
// apart; the flags never include the base-type flag, so no class can be subclassed.
class LazyType {
 public:
  using Initialise = Status (*)(PyTypeObject*);
  constexpr explicit LazyType(PyType_Spec* type_spec, Initialise initialise = nullptr)
      : type_spec_(type_spec), initialise_(initialise) {}

  // Inline, as instances of some types are made at every step of a run.
  Result<PyTypeObject*> get() {
    if (type_ != nullptr) return type_;
    return create();
  }

 private:
  Result<PyTypeObject*> create();

  PyType_Spec* type_spec_;
  Initialise initialise_;
  PyTypeObject* type_ = nullptr;
};

// The flags every class of the module shares: immutable (like built-in classes), not subclassable.
inline constexpr unsigned long kTypeFlags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE;

// tp_new of every class Python may not construct: TypeError "No constructor defined for X".
PyObject* no_constructor(PyTypeObject* type, PyObject* args, PyObject* kwargs);

// Adds `value` to the dictionary of a freshly created type (before it is handed out).
Status add_class_attribute(PyTypeObject* type, const char* name, PyObject* value);

}  // namespace zarn::py
