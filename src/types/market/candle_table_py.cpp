#include "types/market/candle_table_py.hpp"

#include <arrow/c/abi.h>
#include <arrow/c/bridge.h>
#include <arrow/table.h>

#include <cstdint>

#include "py/error.hpp"

namespace zarn {
namespace {

// Releases the stream unless pyarrow has taken it over.
struct StreamGuard {
  ArrowArrayStream stream{};
  ~StreamGuard() {
    if (stream.release != nullptr) stream.release(&stream);
  }
};

// The module as imported already (by the first hand-over, the toolkit or the strategy), taken from sys.modules
// without the import machinery, whose lookups and locks cost a quarter of the hand-over; when it is absent, or
// anything else stands in its place, None included, a real import runs for that import's own outcome.
Result<py::Ref> pyarrow_module() {
  PyObject* const imported = PyDict_GetItemString(PyImport_GetModuleDict(), "pyarrow");
  if (imported != nullptr && PyModule_Check(imported)) return py::Ref::borrow(imported);
  return py::check(PyImport_ImportModule("pyarrow"));
}

}  // namespace

Result<py::Ref> candle_table_to_python(const std::shared_ptr<arrow::Table>& table) {
  // The kept table has one chunk per column, so the stream is a single batch.
  auto reader = std::make_shared<arrow::TableBatchReader>(table);
  StreamGuard guard;
  if (const arrow::Status status = arrow::ExportRecordBatchReader(reader, &guard.stream); !status.ok()) {
    return Error(status.ToString());
  }
  ZARN_TRY(const py::Ref pyarrow, pyarrow_module());
  ZARN_TRY(const py::Ref reader_class, py::check(PyObject_GetAttrString(pyarrow.get(), "RecordBatchReader")));
  ZARN_TRY(const py::Ref address, py::check(PyLong_FromUnsignedLongLong(reinterpret_cast<uintptr_t>(&guard.stream))));
  ZARN_TRY(const py::Ref imported,
           py::check(PyObject_CallMethod(reader_class.get(), "_import_from_c", "O", address.get())));
  return py::check(PyObject_CallMethod(imported.get(), "read_next_batch", nullptr));
}

}  // namespace zarn
