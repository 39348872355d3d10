/*
 * Defines the read-only Python view type for CandleData, whose getters read the live record at
 * each access.
 */
#include "types/market/candle_type.hpp"

#include "types/base/property.hpp"
#include "types/market/candle.hpp"

namespace zarn {
namespace {

// Each getter takes the lock for one field, so high and low read in turn may come from different
// updates.
PyGetSetDef properties[] = {
    ZARN_FIELD_PROPERTY(CandleData, time),   ZARN_FIELD_PROPERTY(CandleData, open),
    ZARN_FIELD_PROPERTY(CandleData, high),   ZARN_FIELD_PROPERTY(CandleData, low),
    ZARN_FIELD_PROPERTY(CandleData, close),  ZARN_FIELD_PROPERTY(CandleData, volume),
    ZARN_FIELD_PROPERTY(CandleData, finish), {},
};

PyType_Slot slots[] = {
    ZARN_VIEW_SLOTS(CandleData),
    {Py_tp_getset, properties},
    {0, nullptr},
};

PyType_Spec type_spec{"builtins.Candle", sizeof(py::View<CandleData>), 0, py::kTypeFlags, slots};

}  // namespace

py::LazyType& candle_type() {
  static py::LazyType type(&type_spec);
  return type;
}

}  // namespace zarn
