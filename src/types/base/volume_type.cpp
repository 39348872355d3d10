/*
 * Exposes a shared VolumeData to Python as a read-only view, wrapping the shared pointer instead
 * of copying the figures.
 */
#include "types/base/volume_type.hpp"

#include "types/base/property.hpp"

namespace zarn {
namespace {

// Each getter locks separately, so total and avail read in turn may straddle an update.
PyGetSetDef properties[] = {
    ZARN_FIELD_PROPERTY(VolumeData, total),
    ZARN_FIELD_PROPERTY(VolumeData, avail),
    ZARN_FIELD_PROPERTY(VolumeData, frozen),
    {},
};

PyType_Slot slots[] = {
    ZARN_VIEW_SLOTS(VolumeData),
    {Py_tp_getset, properties},
    {0, nullptr},
};

PyType_Spec type_spec{"builtins.Volume", sizeof(py::View<VolumeData>), 0, py::kTypeFlags, slots};

}  // namespace

py::LazyType& volume_type() {
  static py::LazyType type(&type_spec);
  return type;
}

Result<py::Ref> volume_to_python(std::shared_ptr<VolumeData> volume) {
  return py::make_view(volume_type(), std::move(volume));
}

}  // namespace zarn
