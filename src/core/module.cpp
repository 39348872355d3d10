#include <Python.h>

#include <atomic>

#include "backtest/finished_values_type.hpp"
#include "core/arrow_runtime.hpp"
#include "core/classes.hpp"
#include "core/dictionary_py.hpp"
#include "core/exact_ints_py.hpp"
#include "core/figure_texts_py.hpp"
#include "py/error.hpp"
#include "py/function.hpp"
#include "types/market/batch_head_py.hpp"

namespace zarn {
namespace {

constexpr int64_t kNoInterpreter = -1;
std::atomic<int64_t> owning_interpreter{kNoInterpreter};
PyObject* built_module = nullptr;  // owned for the life of the process

// The module's public names are its classes; the functions are the strategy helpers' and the results' own, named
// to stay out of them.
PyMethodDef module_functions[] = {
    {"__batch_head", py::as_cfunction(py::fastcall<batch_head_py>), METH_FASTCALL | METH_KEYWORDS,
     ZARN_SIGNATURE("__batch_head", "(batch, length)")},
    {"__finished_values", py::as_cfunction(py::fastcall<finished_values_py>), METH_FASTCALL | METH_KEYWORDS,
     ZARN_SIGNATURE("__finished_values", "(backtest, values, counts, name)")},
    {"__quotients", py::as_cfunction(py::fastcall<quotients_py>), METH_FASTCALL | METH_KEYWORDS,
     ZARN_SIGNATURE("__quotients", "(numerators, denominators)")},
    {"__decimal_words", py::as_cfunction(py::fastcall<decimal_words_py>), METH_FASTCALL | METH_KEYWORDS,
     ZARN_SIGNATURE("__decimal_words", "(ints, scale)")},
    {"__scaled_texts", py::as_cfunction(py::fastcall<scaled_texts_py>), METH_FASTCALL | METH_KEYWORDS,
     ZARN_SIGNATURE("__scaled_texts", "(offsets, data, first, count, scale)")},
    {"__figure_texts", py::as_cfunction(py::fastcall<figure_texts_py>), METH_FASTCALL | METH_KEYWORDS,
     ZARN_SIGNATURE("__figure_texts", "(rows, first, count)")},
    {"__row_columns", py::as_cfunction(py::fastcall<row_columns_py>), METH_FASTCALL | METH_KEYWORDS,
     ZARN_SIGNATURE("__row_columns", "(rows, positions)")},
    {"__dictionary", py::as_cfunction(py::fastcall<dictionary_py>), METH_FASTCALL | METH_KEYWORDS,
     ZARN_SIGNATURE("__dictionary", "(values)")},
    {"__spot_costs", py::as_cfunction(py::fastcall<spot_costs_py>), METH_FASTCALL | METH_KEYWORDS,
     ZARN_SIGNATURE("__spot_costs", "(buys, units, before, after, paid, proceeds, held_unit, size_unit)")},
    {nullptr, nullptr, 0, nullptr},
};

// m_size 0 (rather than -1) makes the interpreter call the entry again on a re-import instead of copying the
// first module's dictionary into a new module, so every import yields the one cached module object.
PyModuleDef module_definition = {PyModuleDef_HEAD_INIT, "__core", nullptr, 0, module_functions, nullptr, nullptr,
                                 nullptr, nullptr};

// The module's state (type objects, the cached module) is process-wide, so it may serve one interpreter only.
Status claim_interpreter() {
  const int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
  if (id == -1) return py::fetch_error();
  int64_t expected = kNoInterpreter;
  if (!owning_interpreter.compare_exchange_strong(expected, id) && expected != id) {
    return py::make_error(PyExc_ImportError, "zarn.__core does not support sub-interpreters");
  }
  return Status::success();
}

Status add_class(PyObject* module, PyObject* all, const ClassEntry& entry) {
  ZARN_TRY(PyTypeObject* type, entry.type().get());
  py::Ref name = py::Ref::steal(PyUnicode_FromString(entry.name));
  if (!name || PyList_Append(all, name.get()) < 0) return py::fetch_error();
  if (PyModule_AddObjectRef(module, entry.name, reinterpret_cast<PyObject*>(type)) < 0) return py::fetch_error();
  return Status::success();
}

Result<py::Ref> build_module() {
  ZARN_CHECK(claim_interpreter());
  if (built_module != nullptr) return py::Ref::borrow(built_module);
  ZARN_CHECK(check_arrow_runtime());

  // A failure below drops the half-built module; the type objects already made stay cached.
  ZARN_TRY(py::Ref module, py::check(PyModule_Create(&module_definition)));
  ZARN_TRY(py::Ref all, py::check(PyList_New(0)));
  if (PyModule_AddObjectRef(module.get(), "__all__", all.get()) < 0) return py::fetch_error();
  for (const ClassEntry& entry : public_classes()) ZARN_CHECK(add_class(module.get(), all.get(), entry));

  built_module = py::Ref(module).release();
  return module;
}

}  // namespace
}  // namespace zarn

PyMODINIT_FUNC PyInit___core() {
  return zarn::py::finish_guarded([] { return zarn::build_module(); });
}
