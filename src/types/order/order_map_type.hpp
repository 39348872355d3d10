#pragma once

#include <memory>

#include "py/ref.hpp"
#include "types/order/order_map.hpp"

namespace zarn {

// Not a module attribute: the type is created the first time a map is handed to Python.
Result<py::Ref> order_map_to_python(std::shared_ptr<OrderMap> map);

}  // namespace zarn
