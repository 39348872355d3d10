#pragma once

#include "py/type.hpp"

namespace zarn {

py::LazyType& funding_rate_type();

}  // namespace zarn
