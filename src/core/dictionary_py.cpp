/*
 * Dictionary-encodes a Python list in one pass. A Python dict maps each distinct value to its
 * index, a list collects those values in first-seen order, and the indices are written straight
 * into a new bytes object as int32. The size of the distinct list is the next free index, so the
 * dict and the list have to grow together.
 */
#include "core/dictionary_py.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "py/convert.hpp"
#include "py/error.hpp"

namespace zarn {
namespace {

constexpr std::array<std::string_view, 1> kNames = {"values"};
constexpr py::Signature kSignature{"__dictionary", kNames, 1};

}  // namespace

Result<py::Ref> dictionary_py(PyObject*, const py::Arguments& arguments) {
  std::array<PyObject*, kNames.size()> slots{};
  ZARN_CHECK(py::bind(kSignature, arguments, slots));
  if (!PyList_Check(slots[0])) {
    return py::argument_error(kNames[0], py::type_error("a list is needed, not '" + py::type_name(slots[0]) + "'"));
  }
  // A tuple of the values, which the __eq__ of a value cannot change under the loop as it could the list.
  ZARN_TRY(const py::Ref held, py::check(PyList_AsTuple(slots[0])));
  PyObject* values = held.get();
  const Py_ssize_t count = PyTuple_GET_SIZE(values);
  ZARN_TRY(py::Ref packed, py::check(PyBytes_FromStringAndSize(nullptr, count * Py_ssize_t{sizeof(std::int32_t)})));
  auto* indices = reinterpret_cast<std::int32_t*>(PyBytes_AS_STRING(packed.get()));
  ZARN_TRY(py::Ref distinct, py::check(PyList_New(0)));
  ZARN_TRY(py::Ref numbered, py::check(PyDict_New()));
  // Null equals no tuple item, so the first value goes through the None test and the lookup.
  PyObject* previous = nullptr;  // borrowed from the tuple, which holds it
  std::int32_t previous_index = -1;
  for (Py_ssize_t index = 0; index < count; ++index) {
    PyObject* value = PyTuple_GET_ITEM(values, index);
    // Compares object identity, not equality: an equal but separate object is still looked up and
    // finds the same index.
    if (value != previous) {
      if (value == Py_None) {
        previous_index = -1;
      } else {
        // Null means either an absent key or a raised exception, which the PyErr_Occurred test
        // below tells apart.
        PyObject* found = PyDict_GetItemWithError(numbered.get(), value);
        if (found != nullptr) {
          previous_index = static_cast<std::int32_t>(PyLong_AsLong(found));
        } else {
          if (PyErr_Occurred()) return py::fetch_error();  // an unhashable value, or a failing __eq__
          previous_index = static_cast<std::int32_t>(PyList_GET_SIZE(distinct.get()));
          ZARN_TRY(py::Ref number, py::new_int(previous_index));
          if (PyDict_SetItem(numbered.get(), value, number.get()) < 0) return py::fetch_error();
          if (PyList_Append(distinct.get(), value) < 0) return py::fetch_error();
        }
      }
      previous = value;
    }
    // ["a", "b", None, "a"] gives the indices 0, 1, -1, 0 and the distinct values ["a", "b"].
    indices[index] = previous_index;
  }
  return py::check(PyTuple_Pack(2, packed.get(), distinct.get()));
}

}  // namespace zarn
