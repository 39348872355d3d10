#include "py/convert.hpp"

#include <cstring>

#include "py/error.hpp"

namespace zarn::py {

std::string type_name(PyObject* object) {
  Ref name = Ref::steal(PyType_GetName(Py_TYPE(object)));
  const char* utf8 = name ? PyUnicode_AsUTF8(name.get()) : nullptr;
  // Failing to get the name is not reported: the exception is cleared and tp_name, which may carry
  // a module prefix, is used instead.
  if (utf8 == nullptr) {
    PyErr_Clear();
    return Py_TYPE(object)->tp_name;
  }
  return utf8;
}

Error cannot_convert(PyObject* object, std::string_view target) {
  std::string message = "'";
  message += type_name(object);
  message += "' object cannot be converted to '";
  message += target;
  message += "'";
  return type_error(message);
}

Result<std::string_view> to_utf8(PyObject* object) {
  if (!PyUnicode_Check(object)) return cannot_convert(object, "PyString");
  Py_ssize_t length = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(object, &length);
  if (utf8 == nullptr) return fetch_error();
  return std::string_view(utf8, static_cast<size_t>(length));
}

Result<std::string> to_string(PyObject* object) {
  ZARN_TRY(std::string_view utf8, to_utf8(object));
  return std::string(utf8);
}

Result<std::optional<std::string>> to_key_string(PyObject* object) {
  if (!PyUnicode_Check(object)) return cannot_convert(object, "PyString");
  Py_ssize_t length = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(object, &length);
  // The explicit length keeps NUL characters inside the key.
  if (utf8 != nullptr) return std::optional<std::string>(std::in_place, utf8, static_cast<size_t>(length));
  // Only the encoding failure means "no such key"; another one, such as running out of memory, is
  // still an error.
  if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return fetch_error();
  PyErr_Clear();
  return std::optional<std::string>();
}

Result<int64_t> to_int64(PyObject* object) {
  // A float has no __index__, so 1.0 is a TypeError here rather than being truncated to 1.
  Ref index = Ref::steal(PyNumber_Index(object));
  if (!index) return fetch_error();
  const long long value = PyLong_AsLongLong(index.get());
  // -1 is both a valid result and the failure mark, so only a pending exception tells them apart.
  if (value == -1 && PyErr_Occurred()) return fetch_error();
  return static_cast<int64_t>(value);
}

Result<uint64_t> to_uint64(PyObject* object) {
  Ref index = Ref::steal(PyNumber_Index(object));
  if (!index) return fetch_error();
  const unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
  // The same ambiguity as in to_int64, here for the largest value, 2^64 - 1.
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return fetch_error();
  return static_cast<uint64_t>(value);
}

Result<Ref> new_str(std::string_view text) {
  return check(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

Result<Ref> new_ascii_str(std::string_view text) {
  PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(text.size()), 127);
  if (str == nullptr) return fetch_error();
  std::memcpy(PyUnicode_1BYTE_DATA(str), text.data(), text.size());
  return Ref::steal(str);
}

Result<Ref> new_int(int64_t value) { return check(PyLong_FromLongLong(value)); }
Result<Ref> new_uint(uint64_t value) { return check(PyLong_FromUnsignedLongLong(value)); }
// PyBool_FromLong returns a new reference to take over, whereas Py_None in none() must have its
// count raised first; either way the Ref later releases exactly what it owns.
Ref new_bool(bool value) { return Ref::steal(PyBool_FromLong(value)); }
Ref none() { return Ref::borrow(Py_None); }

Result<bool> to_bool(PyObject* object) {
  if (!PyBool_Check(object)) return cannot_convert(object, "PyBool");
  return object == Py_True;
}

}  // namespace zarn::py
