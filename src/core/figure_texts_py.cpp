#include "core/figure_texts_py.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "py/convert.hpp"
#include "py/error.hpp"

namespace zarn {
namespace {

constexpr std::array<std::string_view, 3> kNames = {"rows", "first", "count"};
constexpr py::Signature kSignature{"__figure_texts", kNames, 3};
constexpr std::array<std::string_view, 2> kColumnNames = {"rows", "positions"};
constexpr py::Signature kColumnSignature{"__row_columns", kColumnNames, 2};

// Item `column` of row `row` (borrowed), the row checked to be a tuple that long.
Result<PyObject*> item_at(PyObject* rows, Py_ssize_t row, Py_ssize_t column) {
  PyObject* items = PySequence_Fast_GET_ITEM(rows, row);
  if (!PyTuple_Check(items) || PyTuple_GET_SIZE(items) <= column) {
    return py::type_error("row " + std::to_string(row) + " is no tuple of " + std::to_string(column + 1) +
                          " items or more");
  }
  return PyTuple_GET_ITEM(items, column);
}

// The UTF-8 of item `column` of row `row`, checked to be a str.
Result<std::string_view> text_at(PyObject* rows, Py_ssize_t row, Py_ssize_t column) {
  ZARN_TRY(PyObject* const item, item_at(rows, row, column));
  if (!PyUnicode_Check(item)) {
    return py::type_error("item " + std::to_string(column) + " of row " + std::to_string(row) + " is '" +
                          py::type_name(item) + "', not a str");
  }
  if (PyUnicode_IS_COMPACT_ASCII(item)) {  // the engine's texts: the characters are the UTF-8
    return std::string_view(static_cast<const char*>(PyUnicode_DATA(item)),
                            static_cast<size_t>(PyUnicode_GET_LENGTH(item)));
  }
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(item, &size);
  if (data == nullptr) return py::fetch_error();
  return std::string_view(data, static_cast<size_t>(size));
}

// A new bytes object of `count` values of T, not yet written.
template <class T>
Result<py::Ref> new_bytes(size_t count) {
  return py::check(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(count * sizeof(T))));
}

// A tuple or list as it is; another sequence copied into a list.
Result<py::Ref> rows_of(PyObject* rows) {
  return py::check(PySequence_Fast(rows, "argument 'rows': a sequence of rows is needed"));
}

}  // namespace

Result<py::Ref> row_columns_py(PyObject*, const py::Arguments& arguments) {
  std::array<PyObject*, kColumnNames.size()> slots{};
  ZARN_CHECK(py::bind(kColumnSignature, arguments, slots));
  ZARN_TRY(const py::Ref sequence, rows_of(slots[0]));
  PyObject* rows = sequence.get();
  ZARN_TRY(const py::Ref positions, py::check(PySequence_Tuple(slots[1])));
  const Py_ssize_t count = PyTuple_GET_SIZE(positions.get());
  std::vector<Py_ssize_t> at(static_cast<size_t>(count));
  for (Py_ssize_t index = 0; index < count; ++index) {
    ZARN_TRY(const int64_t position,
             py::convert_argument(kColumnNames[1], PyTuple_GET_ITEM(positions.get(), index), py::to_int64));
    if (position < 0) return py::value_error("position " + std::to_string(position) + " is no item of a row");
    at[static_cast<size_t>(index)] = static_cast<Py_ssize_t>(position);
  }
  const Py_ssize_t length = PySequence_Fast_GET_SIZE(rows);
  ZARN_TRY(py::Ref columns, py::check(PyTuple_New(count)));
  std::vector<PyObject*> lists(static_cast<size_t>(count));
  for (Py_ssize_t index = 0; index < count; ++index) {
    ZARN_TRY(py::Ref list, py::check(PyList_New(length)));
    lists[static_cast<size_t>(index)] = list.get();
    PyTuple_SET_ITEM(columns.get(), index, list.release());
  }
  // Row after row, where each row's items lie together, rather than column after column as zip(*rows) reads.
  for (Py_ssize_t row = 0; row < length; ++row) {
    for (Py_ssize_t index = 0; index < count; ++index) {
      ZARN_TRY(PyObject* const item, item_at(rows, row, at[static_cast<size_t>(index)]));
      PyList_SET_ITEM(lists[static_cast<size_t>(index)], row, Py_NewRef(item));
    }
  }
  return columns;
}

Result<py::Ref> figure_texts_py(PyObject*, const py::Arguments& arguments) {
  std::array<PyObject*, kNames.size()> slots{};
  ZARN_CHECK(py::bind(kSignature, arguments, slots));
  ZARN_TRY(const py::Ref sequence, rows_of(slots[0]));
  PyObject* rows = sequence.get();
  ZARN_TRY(const int64_t first, py::convert_argument(kNames[1], slots[1], py::to_int64));
  ZARN_TRY(const int64_t count, py::convert_argument(kNames[2], slots[2], py::to_int64));
  if (first < 0 || count < 0) {
    return py::value_error("items " + std::to_string(first) + " to " + std::to_string(first + count) +
                           " are no items of a row");
  }
  const Py_ssize_t length = PySequence_Fast_GET_SIZE(rows);
  const auto figures = static_cast<size_t>(length * count);
  // The offsets and digits are written straight into the bytes returned.
  ZARN_TRY(py::Ref packed_offsets, new_bytes<std::int32_t>(figures + 1));
  ZARN_TRY(py::Ref packed_digits, new_bytes<std::int64_t>(figures));
  auto* offsets = reinterpret_cast<std::int32_t*>(PyBytes_AS_STRING(packed_offsets.get()));
  auto* digits = reinterpret_cast<std::int64_t*>(PyBytes_AS_STRING(packed_digits.get()));
  // Row after row, where each row's items lie together, the texts into one buffer in that order, each text's
  // place in it noted in column order; then the buffer copied out column after column. Reading column after
  // column instead would visit every row once per column, a cache miss each time.
  std::string by_row;
  by_row.reserve(figures * 16);  // the engine's figures are mostly shorter
  std::vector<std::int64_t> starts(figures);
  offsets[0] = 0;
  for (Py_ssize_t row = 0; row < length; ++row) {
    for (Py_ssize_t column = first; column < first + count; ++column) {
      ZARN_TRY(const std::string_view text, text_at(rows, row, column));
      const auto at = static_cast<size_t>((column - first) * length + row);
      starts[at] = static_cast<std::int64_t>(by_row.size());
      offsets[at + 1] = static_cast<std::int32_t>(text.size());  // made offsets below
      const size_t point = text.find('.');
      digits[at] = point == std::string_view::npos ? 0 : static_cast<std::int64_t>(text.size() - point - 1);
      by_row.append(text);
    }
  }
  if (by_row.size() > static_cast<size_t>(std::numeric_limits<std::int32_t>::max())) return py::none();
  for (size_t at = 0; at < figures; ++at) offsets[at + 1] += offsets[at];
  ZARN_TRY(py::Ref data, new_bytes<char>(by_row.size()));
  char* out = PyBytes_AS_STRING(data.get());
  for (size_t at = 0; at < figures; ++at) {
    std::memcpy(out + offsets[at], by_row.data() + starts[at], static_cast<size_t>(offsets[at + 1] - offsets[at]));
  }
  return py::check(PyTuple_Pack(3, packed_offsets.get(), data.get(), packed_digits.get()));
}

}  // namespace zarn
