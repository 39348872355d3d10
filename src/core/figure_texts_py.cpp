#include "core/figure_texts_py.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "py/buffer.hpp"
#include "py/convert.hpp"
#include "py/error.hpp"

namespace zarn {
namespace {

constexpr std::array<std::string_view, 3> kNames = {"rows", "first", "count"};
constexpr py::Signature kSignature{"__figure_texts", kNames, 3};

// The UTF-8 of item `column` of row `row`, checked to be a str.
Result<std::string_view> text_at(PyObject* rows, Py_ssize_t row, Py_ssize_t column) {
  PyObject* items = PySequence_Fast_GET_ITEM(rows, row);
  if (!PyTuple_Check(items) || PyTuple_GET_SIZE(items) <= column) {
    return py::type_error("row " + std::to_string(row) + " is no tuple of " + std::to_string(column + 1) +
                          " items or more");
  }
  PyObject* item = PyTuple_GET_ITEM(items, column);
  if (!PyUnicode_Check(item)) {
    return py::type_error("item " + std::to_string(column) + " of row " + std::to_string(row) + " is '" +
                          py::type_name(item) + "', not a str");
  }
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(item, &size);
  if (data == nullptr) return py::fetch_error();
  return std::string_view(data, static_cast<size_t>(size));
}

}  // namespace

Result<py::Ref> figure_texts_py(PyObject*, const py::Arguments& arguments) {
  std::array<PyObject*, kNames.size()> slots{};
  ZARN_CHECK(py::bind(kSignature, arguments, slots));
  // A tuple or list as it is; another sequence copied into a list.
  py::Ref sequence = py::Ref::steal(PySequence_Fast(slots[0], "argument 'rows': a sequence of rows is needed"));
  if (!sequence) return py::fetch_error();
  PyObject* rows = sequence.get();
  ZARN_TRY(const int64_t first, py::convert_argument(kNames[1], slots[1], py::to_int64));
  ZARN_TRY(const int64_t count, py::convert_argument(kNames[2], slots[2], py::to_int64));
  if (first < 0 || count < 0) {
    return py::value_error("items " + std::to_string(first) + " to " + std::to_string(first + count) +
                           " are no items of a row");
  }
  const Py_ssize_t length = PySequence_Fast_GET_SIZE(rows);
  // One pass for the sizes and the checks, one to copy: the data is written once, into the bytes returned.
  int64_t total = 0;
  std::vector<std::int32_t> offsets(static_cast<size_t>(length * count) + 1);
  std::vector<std::int64_t> digits(static_cast<size_t>(length * count));
  size_t at = 0;
  for (Py_ssize_t column = first; column < first + count; ++column) {
    for (Py_ssize_t row = 0; row < length; ++row, ++at) {
      ZARN_TRY(const std::string_view text, text_at(rows, row, column));
      total += static_cast<int64_t>(text.size());
      if (total > std::numeric_limits<std::int32_t>::max()) return py::none();
      offsets[at + 1] = static_cast<std::int32_t>(total);
      const size_t point = text.find('.');
      digits[at] = point == std::string_view::npos ? 0 : static_cast<std::int64_t>(text.size() - point - 1);
    }
  }
  ZARN_TRY(py::Ref data, py::check(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(total))));
  char* out = PyBytes_AS_STRING(data.get());
  at = 0;
  for (Py_ssize_t column = first; column < first + count; ++column) {
    for (Py_ssize_t row = 0; row < length; ++row, ++at) {
      ZARN_TRY(const std::string_view text, text_at(rows, row, column));  // checked above, and no Python code ran since
      std::memcpy(out + offsets[at], text.data(), text.size());
    }
  }
  ZARN_TRY(py::Ref packed_offsets, py::bytes_of(offsets));
  ZARN_TRY(py::Ref packed_digits, py::bytes_of(digits));
  return py::check(PyTuple_Pack(3, packed_offsets.get(), data.get(), packed_digits.get()));
}

}  // namespace zarn
