#pragma once

#include "py/type.hpp"

namespace zarn {

py::LazyType& candle_type();

}  // namespace zarn
