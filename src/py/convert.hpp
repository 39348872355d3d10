#pragma once

#include <Python.h>

#include <optional>
#include <string>
#include <string_view>

#include "helpers/error/result.hpp"
#include "py/ref.hpp"

namespace zarn::py {

// The `__name__` of an object's type, as the conversion messages show it ("int", "NoneType").
std::string type_name(PyObject* object);

// TypeError "'<type>' object cannot be converted to '<target>'".
Error cannot_convert(PyObject* object, std::string_view target);

// A Python str (or subclass) as UTF-8; anything else cannot be converted to "PyString". The view lives as long
// as the object; to_string copies it.
Result<std::string_view> to_utf8(PyObject* object);
Result<std::string> to_string(PyObject* object);
// The same for a lookup key: a str that UTF-8 cannot carry (a lone surrogate) is no key any entry has, so it
// gives nothing rather than an error.
Result<std::optional<std::string>> to_key_string(PyObject* object);

// The interpreter's integer conversion (int, bool, any __index__) into signed 64 bits; OverflowError outside.
Result<int64_t> to_int64(PyObject* object);
// The same into unsigned 64 bits; a negative value is the interpreter's OverflowError.
Result<uint64_t> to_uint64(PyObject* object);
// True or False only: a flag that takes any truthy object would read "False" (a str) as on.
Result<bool> to_bool(PyObject* object);

Result<Ref> new_str(std::string_view text);
// A str of text known to be ASCII, written straight into the new object with no decoding.
Result<Ref> new_ascii_str(std::string_view text);
Result<Ref> new_int(int64_t value);
Result<Ref> new_uint(uint64_t value);
Ref new_bool(bool value);
Ref none();

}  // namespace zarn::py
