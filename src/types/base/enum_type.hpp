#pragma once

#include <Python.h>

#include <span>
#include <string>
#include <vector>

#include "helpers/hash/siphash.hpp"
#include "py/convert.hpp"
#include "py/error.hpp"
#include "py/function.hpp"
#include "py/type.hpp"
#include "types/base/codes.hpp"
#include "types/base/enums.hpp"

namespace zarn {

// Methods an enumeration class has beyond the shared protocol (Codes and Coins specialise this).
template <class E>
struct EnumExtraMethods {
  static std::span<const PyMethodDef> get() { return {}; }
};

// The catalogue methods, read from the constant tables (codes_type.cpp).
template <>
struct EnumExtraMethods<Codes> {
  static std::span<const PyMethodDef> get();
};
template <>
struct EnumExtraMethods<Coins> {
  static std::span<const PyMethodDef> get();
};

// The Python class of an enumeration: an instance holds one member's value and nothing else.
template <class E>
class EnumType {
 public:
  struct Object {
    PyObject_HEAD
    uint16_t value;
  };

  static py::LazyType& lazy_type() {
    static py::LazyType type(&type_spec(), add_members);
    return type;
  }

  // A new instance each call. Its memory may be that of an instance freed before, as with any allocation.
  static Result<py::Ref> to_py(E value) {
    ZARN_TRY(PyTypeObject* type, lazy_type().get());
    PyObject* self = nullptr;
    if (spare_count_ > 0) {
      self = PyObject_Init(spares_[--spare_count_], type);
    } else {
      self = type->tp_alloc(type, 0);
      if (self == nullptr) return py::fetch_error();
    }
    reinterpret_cast<Object*>(self)->value = static_cast<uint16_t>(value);
    return py::Ref::steal(self);
  }

  // The class's own member of `value` (the instance `Direction.Long` reads), shared rather than made: for the
  // many copies of few members that long lists of rows hold.
  static Result<py::Ref> member(E value) {
    ZARN_CHECK(lazy_type().get());
    return py::Ref::borrow(members_[static_cast<size_t>(value)]);
  }

  // Only an instance of this exact class is accepted: no ints, no strings.
  static Result<E> from_py(PyObject* object) {
    ZARN_TRY(PyTypeObject* type, lazy_type().get());
    if (!Py_IS_TYPE(object, type)) return py::cannot_convert(object, EnumInfo<E>::name);
    return static_cast<E>(value_of(object));
  }

 private:
  static uint16_t value_of(PyObject* self) { return reinterpret_cast<Object*>(self)->value; }
  static std::string_view name_of(PyObject* self) { return EnumInfo<E>::member(value_of(self)); }

  static Status add_members(PyTypeObject* type) {
    for (uint16_t value = 0; value < EnumInfo<E>::count; ++value) {
      ZARN_TRY(py::Ref member, to_py(static_cast<E>(value)));
      const std::string name(EnumInfo<E>::member(value));
      ZARN_CHECK(py::add_class_attribute(type, name.c_str(), member.get()));
      Py_XSETREF(members_[value], member.release());
    }
    return Status::success();
  }

  static Result<py::Ref> members(PyObject*) {
    py::Ref list = py::Ref::steal(PyList_New(EnumInfo<E>::count));
    if (!list) return py::fetch_error();
    for (uint16_t value = 0; value < EnumInfo<E>::count; ++value) {
      ZARN_TRY(py::Ref member, to_py(static_cast<E>(value)));
      PyList_SET_ITEM(list.get(), value, member.release());
    }
    return list;
  }

  static PyObject* str(PyObject* self) {
    const std::string_view name = name_of(self);
    return PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size()));
  }

  static PyObject* repr(PyObject* self) {
    const std::string text = std::string(EnumInfo<E>::name) + "." + std::string(name_of(self));
    return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  }

  static PyObject* to_int(PyObject* self) { return PyLong_FromLong(value_of(self)); }

  static Py_hash_t hash(PyObject* self) { return static_cast<Py_hash_t>(enum_hash(value_of(self))); }

  // Same class: compare values. Otherwise anything the interpreter turns into a signed 64-bit integer compares by
  // value; everything else is NotImplemented, so Python applies its usual fallback.
  static PyObject* richcompare(PyObject* self, PyObject* other, int op) {
    const int64_t left = value_of(self);
    int64_t right = 0;
    if (Py_IS_TYPE(other, Py_TYPE(self))) {
      right = value_of(other);
    } else {
      PyObject* index = PyNumber_Index(other);
      if (index == nullptr) {
        PyErr_Clear();
        Py_RETURN_NOTIMPLEMENTED;
      }
      right = PyLong_AsLongLong(index);
      Py_DECREF(index);
      if (right == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        Py_RETURN_NOTIMPLEMENTED;
      }
    }
    Py_RETURN_RICHCOMPARE(left, right, op);
  }

  // A few freed instances are kept for the next ones to be made: the run hands a new Timer to every timer call,
  // and the allocator's round trip costs near a fifth of an idle step. They are only touched under the
  // interpreter lock, as all instances are made and freed under it.
  static constexpr size_t kSpareLimit = 8;
  // The members the class holds, a reference each kept for the life of the process as the class is.
  static inline PyObject* members_[EnumInfo<E>::count] = {};
  static inline PyObject* spares_[kSpareLimit] = {};
  static inline size_t spare_count_ = 0;

  static void dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    if (spare_count_ < kSpareLimit) {
      spares_[spare_count_++] = self;
    } else {
      type->tp_free(self);
    }
    Py_DECREF(type);
  }

  static PyMethodDef* methods() {
    static std::vector<PyMethodDef> table = [] {
      std::vector<PyMethodDef> rows{ZARN_STATIC_NOARGS_METHOD("members", members)};
      for (const PyMethodDef& extra : EnumExtraMethods<E>::get()) rows.push_back(extra);
      rows.push_back({});
      return rows;
    }();
    return table.data();
  }

  static PyType_Spec& type_spec() {
    static const std::string name = "builtins." + std::string(EnumInfo<E>::name);
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(py::no_constructor)},
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
        {Py_tp_str, reinterpret_cast<void*>(str)},
        {Py_tp_repr, reinterpret_cast<void*>(repr)},
        {Py_tp_hash, reinterpret_cast<void*>(hash)},
        {Py_tp_richcompare, reinterpret_cast<void*>(richcompare)},
        {Py_nb_int, reinterpret_cast<void*>(to_int)},
        {Py_tp_methods, methods()},
        {0, nullptr},
    };
    static PyType_Spec description{name.c_str(), sizeof(Object), 0, py::kTypeFlags, slots};
    return description;
  }
};

}  // namespace zarn
