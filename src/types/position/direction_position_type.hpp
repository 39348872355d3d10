/*
 * Declares the Python type for one side of a position and the conversion that wraps one.
 */
#pragma once

#include <memory>

#include "py/ref.hpp"
#include "py/type.hpp"
#include "types/position/direction_position.hpp"

namespace zarn {

py::LazyType& direction_position_type();
Result<py::Ref> direction_position_to_python(std::shared_ptr<DirectionPositionData> side);

}  // namespace zarn
