// libFuzzer target of the engine's decimals, checked against Python's `decimal` module: an interpreter embedded here
// runs decimal_oracle.py beside this file, which works out each expected result and raises on a difference. Each
// input is read as decimal text; its first eight bytes are also a float to convert; split at its first space it is
// two operands for the arithmetic and the comparison. A difference, a crash or a sanitizer report is a finding.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <compare>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "helpers/decimal/decimal.hpp"
#include "helpers/decimal/decimal_access.hpp"
#include "py/ref.hpp"

namespace {

using zarn::Decimal;
using zarn::Result;
using zarn::py::Ref;

PyObject* oracle = nullptr;
size_t max_text = 0;

[[noreturn]] void fail() {
  PyErr_Print();
  std::fflush(stderr);
  std::abort();
}

Ref checked(PyObject* object) {
  if (object == nullptr) fail();
  return Ref::steal(object);
}

// (negative, coefficient, scale), as the oracle writes a decimal.
Ref parts(const Decimal& value) {
  const Decimal::Coefficient coefficient = value.coefficient();
  char hex[40];
  std::snprintf(hex, sizeof hex, "%llx%016llx", static_cast<unsigned long long>(coefficient >> 64),
                static_cast<unsigned long long>(coefficient));
  const Ref digits = checked(PyLong_FromString(hex, nullptr, 16));
  // The sign as stored, so that a negative zero shows.
  const bool negative = zarn::decimal_detail::DecimalAccess::sign_bit(value);
  return checked(Py_BuildValue("(OOi)", negative ? Py_True : Py_False, digits.get(), value.scale()));
}

Ref outcome(const Result<Decimal>& result) {
  if (!result.ok()) return checked(PyUnicode_FromString(result.error().message().c_str()));
  return parts(*result);
}

template <class... Args>
void check(const char* function, const char* format, Args... args) {
  checked(PyObject_CallMethod(oracle, function, format, args...));
}

void check_text(const Result<Decimal>& result) {
  if (!result.ok()) return;
  const std::string text = result->to_string();
  char written[Decimal::kTextCapacity];
  const std::size_t length = result->write(written);
  if (std::string_view(written, length) != text) {
    std::fprintf(stderr, "write gives %.*s, to_string %s\n", static_cast<int>(length), written, text.c_str());
    std::abort();
  }
  check("text", "(Os)", parts(*result).get(), text.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Py_Initialize();
  const Ref path = checked(PyUnicode_FromString(ZARN_ORACLE_DIR));
  if (PyList_Insert(PySys_GetObject("path"), 0, path.get()) != 0) fail();
  oracle = checked(PyImport_ImportModule("decimal_oracle")).release();
  max_text = PyLong_AsSize_t(checked(PyObject_GetAttrString(oracle, "MAX_TEXT")).get());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > max_text) return -1;  // kept out of the corpus
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = Decimal::parse(text);
  check("parse", "(y#O)", text.data(), static_cast<Py_ssize_t>(size), outcome(parsed).get());
  check_text(parsed);

  if (size >= sizeof(double)) {
    double value;
    std::memcpy(&value, data, sizeof value);
    const auto converted = Decimal::from_double(value);
    check("from_double", "(dO)", value, outcome(converted).get());
    check_text(converted);
  }

  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return 0;
  const auto a = Decimal::parse(text.substr(0, space));
  const auto b = Decimal::parse(text.substr(space + 1));
  if (!a.ok() || !b.ok()) return 0;
  const Ref left = parts(*a), right = parts(*b);
  const std::pair<const char*, Result<Decimal>> results[] = {
      {"add", zarn::add(*a, *b)}, {"sub", zarn::sub(*a, *b)}, {"mul", zarn::mul(*a, *b)}};
  for (const auto& [operation, result] : results) {
    check("arithmetic", "(sOOO)", operation, left.get(), right.get(), outcome(result).get());
    check_text(result);
  }
  const auto quotient = zarn::div(*a, *b);
  check("divide", "(OOO)", left.get(), right.get(), outcome(quotient).get());
  check_text(quotient);
  const auto order = *a <=> *b;
  check("compare", "(OOi)", left.get(), right.get(), order < 0 ? -1 : order > 0 ? 1 : 0);
  return 0;
}
