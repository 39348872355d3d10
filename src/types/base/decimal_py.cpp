#include "py/error.hpp"
#include "types/base/to_python.hpp"

#include <utility>

namespace zarn {
namespace {

// decimal.Decimal, imported on first use and kept for the life of the process, with the argument tuple its
// constructor is handed. The class takes no vectorcall, so calling it makes a tuple each time, and tuples count
// toward the collector's next pass; its own constructor is called with one kept tuple instead. That skips only
// what the class does not have: its __init__ is object's, which accepts the arguments and does nothing.
struct DecimalClass {
  PyObject* object = nullptr;
  PyTypeObject* type = nullptr;  // the same, when its constructor can be called directly; null otherwise
  // The kept tuple, holding None between calls; taken out while a call uses it, so a call made meanwhile (a
  // finaliser run by an allocation inside the constructor) makes its own.
  PyObject* spare_args = nullptr;
};

Result<DecimalClass*> decimal_class() {
  static DecimalClass cls;
  if (cls.object == nullptr) {
    ZARN_TRY(py::Ref module, py::check(PyImport_ImportModule("decimal")));
    ZARN_TRY(py::Ref found, py::check(PyObject_GetAttrString(module.get(), "Decimal")));
    cls.object = found.release();
    if (PyType_Check(cls.object)) {
      auto* type = reinterpret_cast<PyTypeObject*>(cls.object);
      if (type->tp_new != nullptr && type->tp_init == PyBaseObject_Type.tp_init) cls.type = type;
    }
  }
  return &cls;
}

Result<py::Ref> construct(DecimalClass& cls, py::Ref text) {
  PyTypeObject* type = cls.type;
  if (type == nullptr) return py::check(PyObject_CallOneArg(cls.object, text.get()));
  PyObject* args = std::exchange(cls.spare_args, nullptr);
  if (args == nullptr) {
    args = PyTuple_Pack(1, Py_None);
    if (args == nullptr) return py::fetch_error();
  }
  PyObject* previous = PyTuple_GET_ITEM(args, 0);
  PyTuple_SET_ITEM(args, 0, text.release());
  Py_DECREF(previous);
  PyObject* result = type->tp_new(type, args, nullptr);
  // Kept again only when nothing else took a reference to it and no other tuple was kept meanwhile.
  if (Py_REFCNT(args) == 1 && cls.spare_args == nullptr) {
    PyObject* used = PyTuple_GET_ITEM(args, 0);
    PyTuple_SET_ITEM(args, 0, Py_NewRef(Py_None));
    Py_DECREF(used);
    cls.spare_args = args;
  } else {
    Py_DECREF(args);
  }
  return py::check(result);
}

}  // namespace

Result<py::Ref> decimal_text(const Decimal& value) {
  char text[Decimal::kTextCapacity];
  return py::new_ascii_str({text, value.write(text)});
}

Result<py::Ref> to_python(const Decimal& value) {
  ZARN_TRY(DecimalClass * cls, decimal_class());
  ZARN_TRY(py::Ref str, decimal_text(value));
  return construct(*cls, std::move(str));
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
