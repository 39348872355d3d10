#pragma once

#include "py/type.hpp"

namespace zarn {

py::LazyType& context_type();

}  // namespace zarn
