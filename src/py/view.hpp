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

// A view that also holds a Python object owning what the record leads to (the backtest's engine and the
// strategy's hooks). The reference is visible to the garbage collector, so a strategy that keeps such a view
// forms a cycle the collector can free. The layout starts as a View, so record_of works on it.
template <class Record>
struct OwnedView {
  View<Record> view;
  PyObject* owner;
};

template <class Record>
int owned_view_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(Py_TYPE(self));
  Py_VISIT(reinterpret_cast<OwnedView<Record>*>(self)->owner);
  return 0;
}

template <class Record>
int owned_view_clear(PyObject* self) {
  Py_CLEAR(reinterpret_cast<OwnedView<Record>*>(self)->owner);
  return 0;
}

template <class Record>
void owned_view_dealloc(PyObject* self) {
  PyObject_GC_UnTrack(self);
  owned_view_clear<Record>(self);
  view_dealloc<Record>(self);
}

template <class Record>
Result<Ref> make_owned_view(LazyType& lazy_type, std::shared_ptr<Record> record, const Ref& owner) {
  ZARN_TRY(Ref self, make_view(lazy_type, std::move(record)));
  reinterpret_cast<OwnedView<Record>*>(self.get())->owner = Py_XNewRef(owner.get());
  return self;
}

inline constexpr unsigned long kOwnedViewFlags = kTypeFlags | Py_TPFLAGS_HAVE_GC;

#define ZARN_OWNED_VIEW_SLOTS(Record)                                                 \
  {Py_tp_new, reinterpret_cast<void*>(::zarn::py::no_constructor)},                   \
  {Py_tp_dealloc, reinterpret_cast<void*>(::zarn::py::owned_view_dealloc<Record>)},   \
  {Py_tp_traverse, reinterpret_cast<void*>(::zarn::py::owned_view_traverse<Record>)}, \
  {Py_tp_clear, reinterpret_cast<void*>(::zarn::py::owned_view_clear<Record>)}

}  // namespace zarn::py
