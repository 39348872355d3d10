/*
 * Defines the Python type for an instrument's position. Scalar fields go through the property
 * macro; both sides and the order map are shared records, so their getters read the pointer and
 * pass it to that record's own conversion.
 */
#include "types/position/position_type.hpp"

#include "types/base/property.hpp"
#include "types/order/order_map_type.hpp"
#include "types/position/direction_position_type.hpp"

namespace zarn {
namespace {

const PositionData& position_of(PyObject* self) { return *py::record_of<PositionData>(self); }

Result<py::Ref> long_side(PyObject* self) {
  return direction_position_to_python(read_field(position_of(self), &PositionData::long_side));
}
Result<py::Ref> short_side(PyObject* self) {
  return direction_position_to_python(read_field(position_of(self), &PositionData::short_side));
}
Result<py::Ref> orders(PyObject* self) {
  return order_map_to_python(read_field(position_of(self), &PositionData::orders));
}

// The getters for the sides are exposed as "long" and "short", which C++ reserves as keywords. The
// refresh state (refresh_settled, held_back_from, valued_at) has no entry here, so Python gets no
// property for it.
PyGetSetDef properties[] = {
    ZARN_FIELD_PROPERTY(PositionData, code),
    ZARN_FIELD_PROPERTY(PositionData, lever),
    ZARN_GETTER("long", long_side),
    ZARN_GETTER("short", short_side),
    ZARN_GETTER("orders", orders),
    ZARN_FIELD_PROPERTY(PositionData, pnl),
    ZARN_FIELD_PROPERTY(PositionData, frozen_cash),
    ZARN_FIELD_PROPERTY(PositionData, frozen_margin),
    {},
};

PyType_Slot slots[] = {
    ZARN_VIEW_SLOTS(PositionData),
    {Py_tp_getset, properties},
    {0, nullptr},
};

PyType_Spec type_spec{"builtins.Position", sizeof(py::View<PositionData>), 0, py::kTypeFlags, slots};

}  // namespace

py::LazyType& position_type() {
  static py::LazyType type(&type_spec);
  return type;
}

Result<py::Ref> position_to_python(std::shared_ptr<PositionData> position) {
  return py::make_view(position_type(), std::move(position));
}

}  // namespace zarn
