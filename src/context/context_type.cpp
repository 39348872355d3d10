#include "context/context_type.hpp"

#include "context/static_methods.hpp"
#include "py/function.hpp"

namespace zarn {
namespace {

PyMethodDef methods[] = {
    ZARN_STATIC_NOARGS_METHOD("new_id", context_static::new_id),
    ZARN_STATIC_METHOD("str_to_time", context_static::str_to_time, "(s)"),
    ZARN_STATIC_METHOD("time_to_str", context_static::time_to_str, "(t, fmt)"),
    ZARN_STATIC_METHOD("nanos_to_time", context_static::nanos_to_time, "(nanos)"),
    ZARN_STATIC_METHOD("millis_to_time", context_static::millis_to_time, "(millis)"),
    {},
};

PyType_Slot slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(py::no_constructor)},
    {Py_tp_methods, methods},
    {0, nullptr},
};

PyType_Spec spec{"builtins.Context", sizeof(PyObject), 0, py::kTypeFlags, slots};

}  // namespace

py::LazyType& context_type() {
  static py::LazyType type(&spec);
  return type;
}

}  // namespace zarn
