#pragma once

#include <Python.h>

#include <memory>
#include <new>

#include "py/error.hpp"
#include "py/type.hpp"

namespace zarn::py {

// A Python object that is a live view of a shared record: the object header plus one shared pointer.
template <class Record>
struct View {
  PyObject_HEAD
  std::shared_ptr<Record> record;
};

template <class Record>
void view_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  reinterpret_cast<View<Record>*>(self)->record.~shared_ptr();
  type->tp_free(self);
  Py_DECREF(type);  // instances of heap types own a reference to their type
}

template <class Record>
const std::shared_ptr<Record>& record_of(PyObject* self) {
  return reinterpret_cast<View<Record>*>(self)->record;
}

template <class Record>
Result<Ref> make_view(LazyType& lazy_type, std::shared_ptr<Record> record) {
  ZARN_TRY(PyTypeObject* type, lazy_type.get());
  PyObject* self = type->tp_alloc(type, 0);
  if (self == nullptr) return fetch_error();
  new (&reinterpret_cast<View<Record>*>(self)->record) std::shared_ptr<Record>(std::move(record));
  return Ref::steal(self);
}

// The slots every view type starts with; each type appends its own getters and methods.
#define ZARN_VIEW_SLOTS(Record)                                        \
  {Py_tp_new, reinterpret_cast<void*>(::zarn::py::no_constructor)},    \
  {Py_tp_dealloc, reinterpret_cast<void*>(::zarn::py::view_dealloc<Record>)}

}  // namespace zarn::py
