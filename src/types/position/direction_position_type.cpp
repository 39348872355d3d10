/*
 * Shows one side of a position to Python as a view on the shared record, by way of a property
 * table, slots and a spec that a single lazy type wraps.
 */
#include "types/position/direction_position_type.hpp"

#include "types/base/property.hpp"
#include "types/base/volume_type.hpp"

namespace zarn {
namespace {

// The field is a shared_ptr to a record of its own, so it goes through volume_to_python instead of
// the plain field macro.
Result<py::Ref> size(PyObject* self) {
  return volume_to_python(read_field(*py::record_of<DirectionPositionData>(self), &DirectionPositionData::size));
}

PyGetSetDef properties[] = {
    ZARN_FIELD_PROPERTY(DirectionPositionData, code),
    ZARN_FIELD_PROPERTY(DirectionPositionData, direction),
    ZARN_GETTER("size", size),
    ZARN_FIELD_PROPERTY(DirectionPositionData, price),
    ZARN_FIELD_PROPERTY(DirectionPositionData, pnl),
    ZARN_FIELD_PROPERTY(DirectionPositionData, frozen_margin),
    ZARN_FIELD_PROPERTY(DirectionPositionData, funding),
    {},
};

PyType_Slot slots[] = {
    ZARN_VIEW_SLOTS(DirectionPositionData),
    {Py_tp_getset, properties},
    {0, nullptr},
};

PyType_Spec type_spec{"builtins.DirectionPosition", sizeof(py::View<DirectionPositionData>), 0, py::kTypeFlags, slots};

}  // namespace

py::LazyType& direction_position_type() {
  // Static, so that each call returns the same type.
  static py::LazyType type(&type_spec);
  return type;
}

Result<py::Ref> direction_position_to_python(std::shared_ptr<DirectionPositionData> side) {
  return py::make_view(direction_position_type(), std::move(side));
}

}  // namespace zarn
