/*
 * Binds the Python arguments, unwraps the pyarrow batch to its C++ counterpart, checks the length
 * and wraps the shortened batch for Python again. The import of pyarrow's function pointers has to
 * come before the first unwrap or wrap, since both call through them.
 */
#include "types/market/batch_head_py.hpp"

#include <arrow/record_batch.h>
#include <arrow/sparse_tensor.h>
#include <arrow/type_fwd.h>

#include <array>
#include <string>
#include <string_view>

#include "py/convert.hpp"
#include "py/error.hpp"
#include "types/market/batch_head.hpp"

// pyarrow's C API: function pointers filled from pyarrow.lib's capsules, the same Arrow C++ library as ours.
// The generated header defines every import helper, most unused here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-variable"
#include <arrow/python/lib_api.h>
#pragma GCC diagnostic pop

namespace zarn {
namespace {

constexpr std::array<std::string_view, 2> kNames = {"batch", "length"};
constexpr py::Signature kSignature{"__batch_head", kNames, 2};

Status import_pyarrow_api() {
  static bool imported = false;  // written under the interpreter lock
  if (imported) return Status::success();
  // A failed import leaves the flag unset, so the next call tries again and reports its own error.
  if (import_pyarrow__lib() < 0) return py::fetch_error();
  imported = true;
  return Status::success();
}

}  // namespace

Result<py::Ref> batch_head_py(PyObject*, const py::Arguments& arguments) {
  std::array<PyObject*, kNames.size()> slots{};
  ZARN_CHECK(py::bind(kSignature, arguments, slots));
  ZARN_CHECK(import_pyarrow_api());
  std::shared_ptr<arrow::RecordBatch> whole = pyarrow_unwrap_batch(slots[0]);
  // The unwrap gives null, with no Python exception set, for an object that is not a RecordBatch.
  if (!whole) {
    return py::argument_error(kNames[0], py::type_error(std::string("a pyarrow.RecordBatch is needed, not ") +
                                                         Py_TYPE(slots[0])->tp_name));
  }
  ZARN_TRY(const int64_t length, py::convert_argument(kNames[1], slots[1], py::to_int64));
  // batch_head does not check the range itself. With 5 rows, 0 and 5 pass, while -1 and 6 raise
  // ValueError.
  if (length < 0 || length > whole->num_rows()) {
    return py::value_error("length " + std::to_string(length) + " is outside the batch's " +
                           std::to_string(whole->num_rows()) + " rows");
  }
  return py::check(pyarrow_wrap_batch(batch_head(std::move(whole), length)));
}

}  // namespace zarn
