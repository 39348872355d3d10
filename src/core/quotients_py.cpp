/*
 * Divides Python ints pairwise, or a list by one shared int, and writes each float64 directly into
 * the bytes object it returns. Argument types and lengths are settled first; then one loop
 * converts the ints of each position to sign and 128-bit magnitude and rounds their quotient. An
 * int that is too wide ends the call with None and drops the results written so far, while a wrong
 * type raises.
 */
#include "core/quotients_py.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "helpers/exact/rounded_quotient.hpp"
#include "py/convert.hpp"
#include "py/error.hpp"

namespace zarn {
namespace {

constexpr std::array<std::string_view, 2> kNames = {"numerators", "denominators"};
constexpr py::Signature kSignature{"__quotients", kNames, 2};

// The sign is held apart so that the division works on unsigned values; magnitude_of gives zero as
// not negative.
struct Magnitude {
  bool negative;
  u128 value;
};

// An int's sign and magnitude; nothing when the magnitude is 2^kQuotientBits or more.
Result<std::optional<Magnitude>> magnitude_of(std::string_view name, PyObject* object) {
  if (!PyLong_Check(object)) {
    return py::argument_error(name, py::type_error("an int is needed, not '" + py::type_name(object) + "'"));
  }
  int overflow = 0;
  // Outside the range of long long this sets overflow and raises nothing, and the int goes on to
  // the 128-bit path.
  const long long narrow = PyLong_AsLongLongAndOverflow(object, &overflow);
  if (narrow == -1 && PyErr_Occurred()) return py::fetch_error();
  if (!overflow) {
    // -(narrow + 1) + 1 keeps the most negative long long out of a signed overflow.
    return std::optional<Magnitude>(Magnitude{narrow < 0, narrow < 0 ? u128(-(narrow + 1)) + 1 : u128(narrow)});
  }
  std::array<unsigned char, sizeof(u128)> bytes{};
  // Reads the int as 16 little-endian bytes in signed two's complement, matching the memcpy into
  // __int128.
  if (_PyLong_AsByteArray(reinterpret_cast<PyLongObject*>(object), bytes.data(), bytes.size(), 1, 1) < 0) {
    PyErr_Clear();  // wider than 128 bits
    return std::optional<Magnitude>{};
  }
  __extension__ __int128 wide;
  std::memcpy(&wide, bytes.data(), bytes.size());
  // Negated after the cast, since -2^127 has no positive signed counterpart.
  const u128 value = wide < 0 ? -static_cast<u128>(wide) : static_cast<u128>(wide);
  if (value >> kQuotientBits) return std::optional<Magnitude>{};
  return std::optional<Magnitude>(Magnitude{wide < 0, value});
}

Status need_list(std::string_view name, PyObject* object) {
  if (PyList_Check(object)) return Status::success();
  return py::argument_error(name, py::type_error("a list of int is needed, not '" + py::type_name(object) + "'"));
}

}  // namespace

Result<py::Ref> quotients_py(PyObject*, const py::Arguments& arguments) {
  std::array<PyObject*, kNames.size()> slots{};
  ZARN_CHECK(py::bind(kSignature, arguments, slots));
  PyObject* numerators = slots[0];
  PyObject* denominators = slots[1];
  ZARN_CHECK(need_list(kNames[0], numerators));
  const bool one_denominator = PyLong_Check(denominators);
  if (!one_denominator) ZARN_CHECK(need_list(kNames[1], denominators));
  const Py_ssize_t count = PyList_GET_SIZE(numerators);
  // Compared before any list item is converted, so a length mismatch raises even if some int is
  // too wide.
  if (!one_denominator && PyList_GET_SIZE(denominators) != count) {
    return py::value_error("numerators and denominators differ in length (" + std::to_string(count) + " and " +
                           std::to_string(PyList_GET_SIZE(denominators)) + ")");
  }
  std::optional<Magnitude> shared;
  if (one_denominator) {
    ZARN_TRY(shared, magnitude_of(kNames[1], denominators));
    // Returns before any numerator is looked at, so a too wide shared denominator gives None even
    // for an empty list.
    if (!shared) return py::none();
  }
  // The bytes start out unwritten; the object is returned only after the loop has filled all count
  // slots.
  ZARN_TRY(py::Ref found, py::check(PyBytes_FromStringAndSize(nullptr, count * Py_ssize_t{sizeof(double)})));
  char* out = PyBytes_AS_STRING(found.get());
  for (Py_ssize_t index = 0; index < count; ++index) {
    ZARN_TRY(const std::optional<Magnitude> numerator, magnitude_of(kNames[0], PyList_GET_ITEM(numerators, index)));
    std::optional<Magnitude> denominator = shared;
    if (!one_denominator) {
      ZARN_TRY(denominator, magnitude_of(kNames[1], PyList_GET_ITEM(denominators, index)));
    }
    // Both ints are converted before this test, so a denominator of the wrong type raises even
    // when its numerator is too wide.
    if (!numerator || !denominator) return py::none();
    // 1 over -4 has differing signs and gives -0.25; anything over 0 gives NaN without reaching
    // rounded_quotient.
    const double quotient = denominator->value == 0 ? std::nan("")
                                                    : rounded_quotient(numerator->value, denominator->value,
                                                                       numerator->negative != denominator->negative);
    std::memcpy(out + index * Py_ssize_t{sizeof(double)}, &quotient, sizeof(double));
  }
  return found;
}

}  // namespace zarn
