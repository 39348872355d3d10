/*
 * Builds a Python object that indexes into a column of doubles but exposes only the part finished
 * at the running backtest's current row. The factory at the end copies the caller's bytes into a
 * record, checks the counts once, and ties the view to the Backtest as its owner. Each subscript
 * then reads the owner's offset afresh, turns it into a count and resolves the key against that
 * count. The same index can therefore give different values as the run advances, with nothing
 * pushed into the view.
 */
#include "backtest/finished_values_type.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "backtest/backtest_type.hpp"
#include "py/convert.hpp"
#include "py/error.hpp"
#include "py/view.hpp"
#include "types/base/record.hpp"

namespace zarn {
namespace {

// What one indicator output reads from; the view's owner is the running Backtest, whose offset is the row.
struct FinishedValues {
  std::vector<double> values;
  // Otherwise indexed by row, each entry between 0 and values.size(), as checked on creation.
  std::vector<int64_t> counts;  // empty: the finished count at a row is the row
  std::string name;
};

// Copies the bytes, so the record does not depend on the Python object afterwards. Empty bytes
// give an empty vector; a length such as 12 is refused because it would cut an item in half.
template <class T>
Result<std::vector<T>> from_bytes(std::string_view name, PyObject* bytes) {
  if (!PyBytes_Check(bytes) || PyBytes_GET_SIZE(bytes) % static_cast<Py_ssize_t>(sizeof(T)) != 0) {
    return py::argument_error(name, py::type_error("bytes of whole 8-byte items are needed"));
  }
  std::vector<T> items(static_cast<size_t>(PyBytes_GET_SIZE(bytes)) / sizeof(T));
  std::memcpy(items.data(), PyBytes_AS_STRING(bytes), items.size() * sizeof(T));
  return items;
}

// Shows the key as the caller wrote it, so -6 against 5 finished values is reported as -6, not as
// the -1 it resolves to.
Result<py::Ref> out_of_range(const FinishedValues& record, PyObject* key, int64_t count) {
  ZARN_TRY(const py::Ref text, py::check(PyObject_Str(key)));
  ZARN_TRY(const std::string index, py::to_string(text.get()));
  return py::make_error(PyExc_IndexError, "index " + index + " is out of range for the " + std::to_string(count) +
                                              " finished values of indicator " + record.name);
}

Result<py::Ref> value_at(PyObject* self, PyObject* key) {
  const FinishedValues& record = *py::record_of<FinishedValues>(self);
  PyObject* backtest = reinterpret_cast<py::OwnedView<FinishedValues>*>(self)->owner;
  // Cleared by the garbage collector along with a cycle it frees.
  if (backtest == nullptr) return Error("the backtest of indicator " + record.name + " was released");
  // Read through read_field on every call, since the offset moves while the run goes on.
  const uint64_t row = read_field(*py::record_of<BacktestData>(backtest), &BacktestData::offset);
  int64_t count = static_cast<int64_t>(row);
  if (!record.counts.empty()) {
    if (row >= record.counts.size()) return py::make_error(PyExc_IndexError, "array index out of range");
    count = record.counts[row];
  }
  int overflow = 0;
  int64_t index = PyLong_AsLongLongAndOverflow(key, &overflow);
  // -1 is both a valid index and the failure marker, so only a pending Python exception tells them
  // apart. An integer too large for 64 bits sets overflow without an exception and is reported as
  // out of range.
  if (index == -1 && PyErr_Occurred()) return py::fetch_error();
  if (overflow != 0) return out_of_range(record, key, count);
  // With 5 finished values, -1 becomes 4 and -5 becomes 0, while -6 becomes -1 and fails the next
  // check.
  if (index < 0) index += count;
  if (index < 0 || index >= count) return out_of_range(record, key, count);
  // Can only happen without counts, where the row itself is the count and may exceed the number of
  // values.
  if (static_cast<uint64_t>(index) >= record.values.size()) {
    return py::make_error(PyExc_IndexError, "array index out of range");  // a row past the table
  }
  return py::check(PyFloat_FromDouble(record.values[static_cast<size_t>(index)]));
}

PyObject* subscript(PyObject* self, PyObject* key) {
  return py::finish_guarded([&] { return value_at(self, key); });
}

PyType_Slot slots[] = {
    ZARN_OWNED_VIEW_SLOTS(FinishedValues),
    {Py_mp_subscript, reinterpret_cast<void*>(subscript)},
    {0, nullptr},
};

PyType_Spec type_spec{"builtins.FinishedValues", sizeof(py::OwnedView<FinishedValues>), 0, py::kOwnedViewFlags,
                      slots};

constexpr std::array<std::string_view, 4> kNames = {"backtest", "values", "counts", "name"};
constexpr py::Signature kSignature{"__finished_values", kNames, 4};

}  // namespace

Result<py::Ref> finished_values_py(PyObject*, const py::Arguments& arguments) {
  std::array<PyObject*, kNames.size()> slots{};
  ZARN_CHECK(py::bind(kSignature, arguments, slots));
  ZARN_TRY(PyTypeObject* backtest_class, backtest_type().get());
  if (!PyObject_TypeCheck(slots[0], backtest_class)) {
    return py::argument_error(kNames[0], py::type_error("a Backtest is needed"));
  }
  auto record = std::make_shared<FinishedValues>();
  ZARN_TRY(record->values, from_bytes<double>(kNames[1], slots[1]));
  if (slots[2] != Py_None) {
    ZARN_TRY(record->counts, from_bytes<int64_t>(kNames[2], slots[2]));
    // Bounding every count here is what lets value_at index the values by any position below the
    // count.
    for (const int64_t count : record->counts) {
      if (count < 0 || static_cast<uint64_t>(count) > record->values.size()) {
        return py::value_error("a finished count beyond the values");
      }
    }
  }
  ZARN_TRY(record->name, py::convert_argument(kNames[3], slots[3], py::to_string));
  static py::LazyType type(&type_spec);
  return py::make_owned_view(type, std::move(record), py::Ref::borrow(slots[0]));
}

}  // namespace zarn
