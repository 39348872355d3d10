#pragma once

#include <Python.h>

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "helpers/decimal/decimal.hpp"
#include "helpers/time/time.hpp"
#include "helpers/time/wall_clock.hpp"
#include "py/convert.hpp"
#include "types/base/enum_type.hpp"

namespace zarn {

// Every value handed to Python is a new object built from a copy taken outside any record lock.
Result<py::Ref> to_python(const Decimal& value);  // decimal.Decimal built from the plain text
Result<py::Ref> decimal_text(const Decimal& value);  // the plain text, "-12.50", as a str
Result<py::Ref> to_python(const Time& value);     // timezone-aware datetime.datetime at the value's offset
inline Result<py::Ref> to_python(double value) { return py::check(PyFloat_FromDouble(value)); }
inline Result<py::Ref> to_python(bool value) { return py::new_bool(value); }
inline Result<py::Ref> to_python(uint64_t value) { return py::new_uint(value); }
inline Result<py::Ref> to_python(const std::string& value) { return py::new_str(value); }
inline Result<py::Ref> to_python(const std::optional<std::string>& value) {
  return value ? py::new_str(*value) : py::none();
}

template <class E>
  requires std::is_enum_v<E>
Result<py::Ref> to_python(E value) {
  return EnumType<E>::to_py(value);
}

// An int within signed 64 bits exactly; anything else through str(), read as plain or scientific notation.
// Text that does not parse is ValueError with the parser's message.
Result<Decimal> decimal_from_python(PyObject* object);

// A datetime.datetime with a fixed-offset tzinfo.
Result<Time> time_from_python(PyObject* object);

}  // namespace zarn
