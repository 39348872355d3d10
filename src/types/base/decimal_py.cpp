#include "py/error.hpp"
#include "types/base/to_python.hpp"

namespace zarn {
namespace {

// decimal.Decimal, imported on first use and kept for the life of the process.
Result<PyObject*> decimal_class() {
  static PyObject* cls = nullptr;
  if (cls == nullptr) {
    ZARN_TRY(py::Ref module, py::check(PyImport_ImportModule("decimal")));
    ZARN_TRY(py::Ref found, py::check(PyObject_GetAttrString(module.get(), "Decimal")));
    cls = found.release();
  }
  return cls;
}

}  // namespace

Result<py::Ref> to_python(const Decimal& value) {
  ZARN_TRY(PyObject * cls, decimal_class());
  char text[Decimal::kTextCapacity];
  const size_t length = value.write(text);
  ZARN_TRY(py::Ref str, py::new_str({text, length}));
  return py::check(PyObject_CallOneArg(cls, str.get()));
}

Result<Decimal> decimal_from_python(PyObject* object) {
  if (PyLong_Check(object)) {
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(object, &overflow);
    if (value == -1 && PyErr_Occurred()) return py::fetch_error();
    if (overflow == 0) return Decimal::from_int(value);
  }
  ZARN_TRY(py::Ref text, py::check(PyObject_Str(object)));
  ZARN_TRY(std::string_view utf8, py::to_utf8(text.get()));
  Result<Decimal> parsed = Decimal::parse(utf8);
  if (!parsed.ok()) return py::value_error(parsed.error().message());
  return parsed;
}

}  // namespace zarn
