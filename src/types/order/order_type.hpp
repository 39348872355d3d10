#pragma once

#include <memory>

#include "py/ref.hpp"
#include "py/type.hpp"
#include "types/order/order.hpp"

namespace zarn {

py::LazyType& order_type();
Result<py::Ref> order_to_python(std::shared_ptr<OrderData> order);
// The kind's name ("limit", "market", "stop") as one interned str per kind, kept for the life of the process.
Result<py::Ref> kind_text(OrderKind kind);

}  // namespace zarn
