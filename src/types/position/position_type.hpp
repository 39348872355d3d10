/*
 * Declares the Python type for positions and the conversion that wraps one.
 */
#pragma once

#include <memory>

#include "py/ref.hpp"
#include "py/type.hpp"
#include "types/position/position.hpp"

namespace zarn {

py::LazyType& position_type();
Result<py::Ref> position_to_python(std::shared_ptr<PositionData> position);

}  // namespace zarn
