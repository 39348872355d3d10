/*
 * Exposes a shared SymbolData to Python as a read-only view. Plain fields use the generic getter,
 * while the price and position need getters of their own.
 */
#include "types/market/symbol_type.hpp"

#include "types/base/property.hpp"
#include "types/position/position_type.hpp"

namespace zarn {
namespace {

// Goes through last_price() because the field of that name is not updated while a run feeds the
// price.
Result<py::Ref> last_price_property(PyObject* self) {
  return to_python(last_price(*py::record_of<SymbolData>(self)));
}

// Copies the shared pointer under the symbol's lock and builds the view after releasing it.
Result<py::Ref> position(PyObject* self) {
  return position_to_python(read_field(*py::record_of<SymbolData>(self), &SymbolData::position));
}

PyGetSetDef properties[] = {
    ZARN_FIELD_PROPERTY(SymbolData, code),
    ZARN_FIELD_PROPERTY(SymbolData, maker),
    ZARN_FIELD_PROPERTY(SymbolData, taker),
    ZARN_GETTER("last_price", last_price_property),
    ZARN_GETTER("position", position),
    {},
};

PyType_Slot slots[] = {
    ZARN_VIEW_SLOTS(SymbolData),
    {Py_tp_getset, properties},
    {0, nullptr},
};

PyType_Spec type_spec{"builtins.Symbol", sizeof(py::View<SymbolData>), 0, py::kTypeFlags, slots};

}  // namespace

py::LazyType& symbol_type() {
  static py::LazyType type(&type_spec);
  return type;
}

Result<py::Ref> symbol_to_python(std::shared_ptr<SymbolData> symbol) {
  return py::make_view(symbol_type(), std::move(symbol));
}

}  // namespace zarn
