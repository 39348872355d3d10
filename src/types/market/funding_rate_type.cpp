/*
 * Defines the read-only Python view type for FundingRateData, with a getter for each data field
 * and a lazily set up type object.
 */
#include "types/market/funding_rate_type.hpp"

#include "types/base/property.hpp"
#include "types/market/funding_rate.hpp"

namespace zarn {
namespace {

// Fields are locked and copied one at a time, so rate and next_time read in turn may belong to
// different updates.
PyGetSetDef properties[] = {
    ZARN_FIELD_PROPERTY(FundingRateData, code),      ZARN_FIELD_PROPERTY(FundingRateData, rate),
    ZARN_FIELD_PROPERTY(FundingRateData, min),       ZARN_FIELD_PROPERTY(FundingRateData, max),
    ZARN_FIELD_PROPERTY(FundingRateData, time),      ZARN_FIELD_PROPERTY(FundingRateData, next_time),
    ZARN_FIELD_PROPERTY(FundingRateData, update_time), {},
};

PyType_Slot slots[] = {
    ZARN_VIEW_SLOTS(FundingRateData),
    {Py_tp_getset, properties},
    {0, nullptr},
};

PyType_Spec type_spec{"builtins.FundingRate", sizeof(py::View<FundingRateData>), 0, py::kTypeFlags, slots};

}  // namespace

py::LazyType& funding_rate_type() {
  static py::LazyType type(&type_spec);
  return type;
}

}  // namespace zarn
