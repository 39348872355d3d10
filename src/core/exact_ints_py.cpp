/*
 * Carries Python integers into 128-bit arithmetic and back for the module's quotient, decimal,
 * spot cost and text functions. Lists of int become vectors of sign and magnitude, the helpers
 * under helpers/exact compute on those, and the results return as packed bytes or as new Python
 * ints. Two outcomes stay apart all the way: an error Result becomes a Python exception, while an
 * empty optional means a value is too wide and becomes None. scaled_texts_py fills the same vector
 * from text buffers instead of a list.
 */
#include "core/exact_ints_py.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helpers/exact/decimal_words.hpp"
#include "helpers/exact/figure_text.hpp"
#include "helpers/exact/rounded_quotient.hpp"
#include "helpers/exact/spot_costs.hpp"
#include "py/buffer.hpp"
#include "py/convert.hpp"
#include "py/error.hpp"

namespace zarn {
namespace {

constexpr std::array<std::string_view, 2> kQuotientNames = {"numerators", "denominators"};
constexpr py::Signature kQuotientSignature{"__quotients", kQuotientNames, 2};
constexpr std::array<std::string_view, 2> kWordNames = {"ints", "scale"};
constexpr py::Signature kWordSignature{"__decimal_words", kWordNames, 2};
constexpr std::array<std::string_view, 8> kSpotNames = {"buys",     "units",    "before",    "after",
                                                        "paid",     "proceeds", "held_unit", "size_unit"};
constexpr py::Signature kSpotSignature{"__spot_costs", kSpotNames, 8};
constexpr std::array<std::string_view, 5> kTextNames = {"offsets", "data", "first", "count", "scale"};
constexpr py::Signature kTextSignature{"__scaled_texts", kTextNames, 5};

// An int's sign and magnitude; nothing when the magnitude is 2^kQuotientBits or more.
Result<std::optional<SignedMagnitude>> magnitude_of(std::string_view name, PyObject* object) {
  if (!PyLong_Check(object)) {
    return py::argument_error(name, py::type_error("an int is needed, not '" + py::type_name(object) + "'"));
  }
  int overflow = 0;
  // An int beyond long long sets overflow and returns -1 without raising. As -1 is also a valid
  // value, only a pending exception marks a failure.
  const long long narrow = PyLong_AsLongLongAndOverflow(object, &overflow);
  if (narrow == -1 && PyErr_Occurred()) return py::fetch_error();
  if (!overflow) {
    // -(narrow + 1) + 1 keeps the most negative long long out of a signed overflow.
    return std::optional<SignedMagnitude>({narrow < 0, narrow < 0 ? u128(-(narrow + 1)) + 1 : u128(narrow)});
  }
  std::array<unsigned char, sizeof(u128)> bytes{};
  // The two trailing ones ask for little-endian, signed two's complement, the layout the memcpy
  // below expects of __int128. The call fails when the int does not fit in 16 bytes.
  if (_PyLong_AsByteArray(reinterpret_cast<PyLongObject*>(object), bytes.data(), bytes.size(), 1, 1) < 0) {
    PyErr_Clear();  // wider than 128 bits
    return std::optional<SignedMagnitude>{};
  }
  __extension__ __int128 wide;
  std::memcpy(&wide, bytes.data(), bytes.size());
  // The cast comes before the negation because -2^127 has no positive signed counterpart; in
  // unsigned arithmetic its magnitude comes out as 2^127.
  const u128 magnitude = wide < 0 ? -static_cast<u128>(wide) : static_cast<u128>(wide);
  // An int can fit the 16 bytes and still reach the limit, so the width is tested again here.
  if (magnitude >> kQuotientBits) return std::optional<SignedMagnitude>{};
  return std::optional<SignedMagnitude>({wide < 0, magnitude});
}

Status need_list(std::string_view name, PyObject* object) {
  if (PyList_Check(object)) return Status::success();
  return py::argument_error(name, py::type_error("a list of int is needed, not '" + py::type_name(object) + "'"));
}

// Every int of a list, or nothing when one is too wide.
Result<std::optional<std::vector<SignedMagnitude>>> magnitudes_of(std::string_view name, PyObject* list) {
  ZARN_CHECK(need_list(name, list));
  std::vector<SignedMagnitude> found;
  found.reserve(static_cast<size_t>(PyList_GET_SIZE(list)));
  for (Py_ssize_t index = 0; index < PyList_GET_SIZE(list); ++index) {
    ZARN_TRY(const std::optional<SignedMagnitude> value, magnitude_of(name, PyList_GET_ITEM(list, index)));
    // Stops at the first int that is too wide, so a wrong type later in the list goes unreported
    // and the caller gets None.
    if (!value) return std::optional<std::vector<SignedMagnitude>>{};
    found.push_back(*value);
  }
  return std::optional<std::vector<SignedMagnitude>>(std::move(found));
}

// A magnitude with its sign as a Python int.
Result<py::Ref> int_of(const SignedMagnitude& value) {
  // Below 2^63 both the magnitude and its negation fit a long long, which spares the byte array.
  if (!(value.magnitude >> 63)) {
    const auto narrow = static_cast<long long>(value.magnitude);
    return py::check(PyLong_FromLongLong(value.negative ? -narrow : narrow));
  }
  // Unsigned negation yields the two's complement bits that the signed read below expects. The
  // magnitude has to be below 2^127, or a positive value would read back as negative.
  const u128 bits = value.negative ? -value.magnitude : value.magnitude;
  std::array<unsigned char, sizeof(u128)> bytes{};
  std::memcpy(bytes.data(), &bits, sizeof(bits));
  return py::check(_PyLong_FromByteArray(bytes.data(), bytes.size(), 1, 1));
}

// Needs a magnitude below 2^127 for the cast to keep its value; the width limit in magnitude_of
// has to hold to that.
i128 signed_of(const SignedMagnitude& value) {
  return value.negative ? -static_cast<i128>(value.magnitude) : static_cast<i128>(value.magnitude);
}

// The inverse of signed_of, sharing its name with the overload that reads a Python int. Negating
// as unsigned keeps the most negative i128 defined, and zero comes out as not negative.
SignedMagnitude magnitude_of(i128 value) {
  return {value < 0, value < 0 ? -static_cast<u128>(value) : static_cast<u128>(value)};
}

Result<py::Ref> int_list(const std::vector<i128>& values) {
  ZARN_TRY(py::Ref list, py::check(PyList_New(static_cast<Py_ssize_t>(values.size()))));
  for (size_t index = 0; index < values.size(); ++index) {
    ZARN_TRY(py::Ref value, int_of(magnitude_of(values[index])));
    // PyList_SET_ITEM takes over the reference, hence the release. If a later int fails, dropping
    // the list frees the items already set and skips the empty slots.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(index), value.release());
  }
  return list;
}

Result<int> scale_argument(std::string_view name, PyObject* object) {
  ZARN_TRY(const int64_t scale, py::convert_argument(name, object, py::to_int64));
  // The range test also makes the narrowing to int below lossless.
  if (scale < 0 || scale > 1000) return py::value_error("scale " + std::to_string(scale) + " is outside 0 to 1000");
  return static_cast<int>(scale);
}

}  // namespace

Result<py::Ref> quotients_py(PyObject*, const py::Arguments& arguments) {
  std::array<PyObject*, kQuotientNames.size()> slots{};
  ZARN_CHECK(py::bind(kQuotientSignature, arguments, slots));
  ZARN_TRY(const auto numerators, magnitudes_of(kQuotientNames[0], slots[0]));
  std::optional<std::vector<SignedMagnitude>> denominators;
  if (PyLong_Check(slots[1])) {
    ZARN_TRY(const std::optional<SignedMagnitude> shared, magnitude_of(kQuotientNames[1], slots[1]));
    // One int is repeated per numerator, so the loop below has a single form. If either side is
    // too wide, denominators stays empty and the result is None.
    if (shared && numerators) denominators.emplace(numerators->size(), *shared);
  } else {
    ZARN_TRY(denominators, magnitudes_of(kQuotientNames[1], slots[1]));
    // Lengths are compared only when both lists were read whole; with a too wide int in either,
    // the answer is None even if the lengths differ.
    if (numerators && denominators && denominators->size() != numerators->size()) {
      return py::value_error("numerators and denominators differ in length (" +
                             std::to_string(numerators->size()) + " and " + std::to_string(denominators->size()) +
                             ")");
    }
  }
  if (!numerators || !denominators) return py::none();
  std::vector<double> found(numerators->size());
  for (size_t index = 0; index < found.size(); ++index) {
    const SignedMagnitude& top = (*numerators)[index];
    const SignedMagnitude& bottom = (*denominators)[index];
    // A zero denominator is caught before the division, so 0 over 0 is NaN too. Otherwise the sign
    // is negative when the two signs differ: -1 over 4 gives -0.25.
    found[index] = bottom.magnitude == 0
                       ? std::nan("")
                       : rounded_quotient(top.magnitude, bottom.magnitude, top.negative != bottom.negative);
  }
  return py::bytes_of(found);
}

Result<py::Ref> decimal_words_py(PyObject*, const py::Arguments& arguments) {
  std::array<PyObject*, kWordNames.size()> slots{};
  ZARN_CHECK(py::bind(kWordSignature, arguments, slots));
  ZARN_TRY(const auto values, magnitudes_of(kWordNames[0], slots[0]));
  ZARN_TRY(const int scale, scale_argument(kWordNames[1], slots[1]));
  // Tested after the scale is read, so a bad scale raises even when an int is too wide.
  if (!values) return py::none();
  // The ints 1500 and 250 at scale 3 stand for 1.5 and 0.25, so two digits are enough and the
  // words hold 150 and 25 at scale 2.
  const int fewest = fewest_digits(*values, scale);
  const std::optional<std::vector<std::uint64_t>> words = decimal_words(*values, scale, fewest);
  ZARN_TRY(py::Ref digits, py::new_int(fewest));
  // Stays None when decimal_words has no result; the digit count is still returned.
  py::Ref packed = py::none();
  if (words) {
    ZARN_TRY(packed, py::bytes_of(*words));
  }
  return py::check(PyTuple_Pack(2, digits.get(), packed.get()));
}

Result<py::Ref> spot_costs_py(PyObject*, const py::Arguments& arguments) {
  std::array<PyObject*, kSpotNames.size()> slots{};
  ZARN_CHECK(py::bind(kSpotSignature, arguments, slots));
  ZARN_TRY(const auto buys, magnitudes_of(kSpotNames[0], slots[0]));
  // Holds units, before, after, paid and proceeds in that order; slot 0 is buys, so column i comes
  // from slot i + 1.
  std::array<std::optional<std::vector<SignedMagnitude>>, 5> columns;
  for (size_t index = 0; index < columns.size(); ++index) {
    ZARN_TRY(columns[index], magnitudes_of(kSpotNames[index + 1], slots[index + 1]));
  }
  ZARN_TRY(const std::optional<SignedMagnitude> held_unit, magnitude_of(kSpotNames[6], slots[6]));
  ZARN_TRY(const std::optional<SignedMagnitude> size_unit, magnitude_of(kSpotNames[7], slots[7]));
  if (!buys || !held_unit || !size_unit) return py::none();
  for (const auto& column : columns) {
    // Columns are judged in order: a too wide one gives None before the length of a later one is
    // looked at, while an earlier mismatch raises.
    if (!column) return py::none();
    if (column->size() != buys->size()) {
      return py::value_error("the columns differ in length (" + std::to_string(buys->size()) + " and " +
                             std::to_string(column->size()) + ")");
    }
  }
  std::vector<SpotFill> fills(buys->size());
  for (size_t index = 0; index < fills.size(); ++index) {
    // Any nonzero int in buys counts as a buy. The values are positional, so their order has to
    // follow the fields of SpotFill.
    fills[index] = {(*buys)[index].magnitude != 0,           signed_of((*columns[0])[index]),
                    signed_of((*columns[1])[index]),         signed_of((*columns[2])[index]),
                    signed_of((*columns[3])[index]),         signed_of((*columns[4])[index])};
  }
  const std::optional<SpotCosts> found = spot_costs(fills, signed_of(*held_unit), signed_of(*size_unit));
  if (!found) return py::none();
  ZARN_TRY(py::Ref realised, int_list(found->realised));
  ZARN_TRY(py::Ref costs, int_list(found->costs));
  return py::check(PyTuple_Pack(2, realised.get(), costs.get()));
}

Result<py::Ref> scaled_texts_py(PyObject*, const py::Arguments& arguments) {
  std::array<PyObject*, kTextNames.size()> slots{};
  ZARN_CHECK(py::bind(kTextSignature, arguments, slots));
  ZARN_TRY(const py::Buffer offsets, py::Buffer::of(kTextNames[0], slots[0]));
  ZARN_TRY(const py::Buffer data, py::Buffer::of(kTextNames[1], slots[1]));
  ZARN_TRY(const int64_t first, py::convert_argument(kTextNames[2], slots[2], py::to_int64));
  ZARN_TRY(const int64_t count, py::convert_argument(kTextNames[3], slots[3], py::to_int64));
  ZARN_TRY(const int scale, scale_argument(kTextNames[4], slots[4]));
  const std::span<const char> bounds = offsets.bytes();
  const std::span<const char> text = data.bytes();
  // Counts offsets, not texts: n texts have n + 1 offsets, so 5 offsets bound 4 texts. Even a
  // count of 0 needs the one offset that is read before the loop.
  const auto written = static_cast<int64_t>(bounds.size() / sizeof(std::int32_t));
  if (first < 0 || count < 0 || first + count + 1 > written) {
    return py::value_error("texts " + std::to_string(first) + " to " + std::to_string(first + count) +
                           " are not among the " + std::to_string(written - 1) + " texts of the offsets");
  }
  std::vector<SignedMagnitude> values(static_cast<size_t>(count));
  std::int32_t begin = 0;
  // Only the first start is read here; after that each text begins where the one before it ended.
  // Copying the bytes puts no alignment demand on the buffer.
  std::memcpy(&begin, bounds.data() + first * 4, 4);
  for (int64_t index = 0; index < count; ++index) {
    std::int32_t end = 0;
    std::memcpy(&end, bounds.data() + (first + index + 1) * 4, 4);
    // The offsets are the caller's data, so negative, decreasing or overlong bounds have to be
    // refused before a view is formed from them.
    if (begin < 0 || end < begin || static_cast<size_t>(end) > text.size()) {
      return py::value_error("text " + std::to_string(first + index) + " is outside the data");
    }
    const std::string_view figure(text.data() + begin, static_cast<size_t>(end - begin));
    // Writes the figure into its slot of values as an integer at the scale: "1.5" at scale 3
    // becomes 1500.
    const FigureRead read = read_figure(figure, scale, values[static_cast<size_t>(index)]);
    // The first figure that is too wide ends the call with None, before later texts are checked.
    if (read == FigureRead::kTooWide) return py::none();
    if (read == FigureRead::kMalformed) {
      return py::value_error("'" + std::string(figure) + "' is no figure in plain decimal notation with " +
                             std::to_string(scale) + " fractional digits at most");
    }
    begin = end;
  }
  ZARN_TRY(py::Ref ints, py::check(PyList_New(count)));
  for (int64_t index = 0; index < count; ++index) {
    ZARN_TRY(py::Ref value, int_of(values[static_cast<size_t>(index)]));
    PyList_SET_ITEM(ints.get(), index, value.release());
  }
  // The scale is passed as both source and target, so trailing zeros are kept, where
  // decimal_words_py reduces to the fewest digits.
  const std::optional<std::vector<std::uint64_t>> words = decimal_words(values, scale, scale);
  py::Ref packed = py::none();
  if (words) {
    ZARN_TRY(packed, py::bytes_of(*words));
  }
  return py::check(PyTuple_Pack(2, ints.get(), packed.get()));
}

}  // namespace zarn
