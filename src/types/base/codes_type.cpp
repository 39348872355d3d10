/*
 * Gives the Python classes of Codes and Coins their catalogue methods. Apart from the quote, a
 * getter takes the value held in the instance and answers from its table row or from the index
 * itself, converted to a Python object. EnumType copies these method tables once, when it first
 * describes the class.
 */
#include "helpers/decimal/decimal.hpp"
#include "types/base/enum_type.hpp"
#include "types/base/to_python.hpp"

namespace zarn {
namespace {

// The cast is unchecked: it relies on Python's method descriptors passing only instances of the
// class.
Codes code_of(PyObject* self) { return static_cast<Codes>(reinterpret_cast<EnumType<Codes>::Object*>(self)->value); }
const catalogue::CoinRow& coin_row(PyObject* self) {
  return catalogue::kCoins[reinterpret_cast<EnumType<Coins>::Object*>(self)->value];
}

Result<py::Ref> code_id(PyObject* self) { return py::new_str(row(code_of(self)).id); }
Result<py::Ref> code_code(PyObject* self) { return py::new_str(row(code_of(self)).code); }
// The instance is ignored: every code answers with coin 0, so reordering the coin table would
// change the quote.
Result<py::Ref> code_quote(PyObject*) { return EnumType<Coins>::to_py(Coins{0}); }
Result<py::Ref> code_decimals(PyObject* self) { return py::new_uint(row(code_of(self)).decimals); }
Result<py::Ref> code_max_lever(PyObject* self) { return to_python(Decimal::from_int(row(code_of(self)).max_lever)); }
Result<py::Ref> code_market(PyObject* self) { return EnumType<Market>::to_py(market(code_of(self))); }
Result<py::Ref> code_is_spot(PyObject* self) { return py::new_bool(is_spot(code_of(self))); }
Result<py::Ref> code_is_swap(PyObject* self) { return py::new_bool(is_swap(code_of(self))); }
Result<py::Ref> code_base(PyObject* self) {
  const uint16_t base = row(code_of(self)).base;
  // Tested before the cast, which would otherwise wrap the marker as if it were a coin's index.
  if (base == catalogue::kNoCoin) return py::none();
  return EnumType<Coins>::to_py(Coins{base});
}

Result<py::Ref> coin_id(PyObject* self) { return py::new_str(coin_row(self).name); }
Result<py::Ref> coin_decimals(PyObject* self) { return py::new_uint(coin_row(self).decimals); }

// No empty closing row is needed here: the span carries the length, and EnumType appends the
// terminator to its copy.
const PyMethodDef code_methods[] = {
    ZARN_NOARGS_METHOD("id", code_id),
    ZARN_NOARGS_METHOD("code", code_code),
    ZARN_NOARGS_METHOD("base", code_base),
    ZARN_NOARGS_METHOD("quote", code_quote),
    ZARN_NOARGS_METHOD("decimals", code_decimals),
    ZARN_NOARGS_METHOD("max_lever", code_max_lever),
    ZARN_NOARGS_METHOD("market", code_market),
    ZARN_NOARGS_METHOD("is_spot", code_is_spot),
    ZARN_NOARGS_METHOD("is_swap", code_is_swap),
};

const PyMethodDef coin_methods[] = {
    ZARN_NOARGS_METHOD("id", coin_id),
    ZARN_NOARGS_METHOD("decimals", coin_decimals),
};

}  // namespace

std::span<const PyMethodDef> EnumExtraMethods<Codes>::get() { return code_methods; }
std::span<const PyMethodDef> EnumExtraMethods<Coins>::get() { return coin_methods; }

}  // namespace zarn
