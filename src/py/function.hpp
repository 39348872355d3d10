#pragma once

#include <Python.h>

#include "py/args.hpp"
#include "py/error.hpp"

namespace zarn::py {

// Adapters from C++ functions returning Result<Ref> to the interpreter's calling conventions; each raises the
// error, or a C++ exception, when there is one (py::finish_guarded).

using Method = Result<Ref> (*)(PyObject* self, const Arguments& arguments);
using NoArgsMethod = Result<Ref> (*)(PyObject* self);
using Getter = Result<Ref> (*)(PyObject* self);

// PyMethodDef stores every calling convention as PyCFunction; the flags tell the interpreter the real one.
template <class F>
PyCFunction as_cfunction(F function) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

template <Method F>
PyObject* fastcall(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return finish_guarded([&] { return F(self, Arguments{args, PyVectorcall_NARGS(nargs), kwnames}); });
}

template <NoArgsMethod F>
PyObject* noargs(PyObject* self, PyObject*) {
  return finish_guarded([&] { return F(self); });
}

template <Getter F>
PyObject* getter(PyObject* self, void*) {
  return finish_guarded([&] { return F(self); });
}

// The documentation text of a method is only its signature, from which Python derives __text_signature__.
#define ZARN_SIGNATURE(name, signature) name signature "\n--\n\n"

#define ZARN_METHOD(name, function, signature)                                                   \
  PyMethodDef {                                                                                  \
    name, ::zarn::py::as_cfunction(::zarn::py::fastcall<function>),                          \
        METH_FASTCALL | METH_KEYWORDS, ZARN_SIGNATURE(name, signature)                            \
  }
#define ZARN_STATIC_METHOD(name, function, signature)                                            \
  PyMethodDef {                                                                                  \
    name, ::zarn::py::as_cfunction(::zarn::py::fastcall<function>),                          \
        METH_FASTCALL | METH_KEYWORDS | METH_STATIC, ZARN_SIGNATURE(name, signature)              \
  }
#define ZARN_NOARGS_METHOD(name, function)                                                       \
  PyMethodDef { name, ::zarn::py::noargs<function>, METH_NOARGS, ZARN_SIGNATURE(name, "($self)") }
#define ZARN_STATIC_NOARGS_METHOD(name, function)                                                \
  PyMethodDef { name, ::zarn::py::noargs<function>, METH_NOARGS | METH_STATIC, ZARN_SIGNATURE(name, "()") }
#define ZARN_GETTER(name, function) \
  PyGetSetDef { name, ::zarn::py::getter<function>, nullptr, nullptr, nullptr }

}  // namespace zarn::py
