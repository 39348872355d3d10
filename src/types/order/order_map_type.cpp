#include "types/order/order_map_type.hpp"

#include "py/convert.hpp"
#include "types/base/map_view_type.hpp"
#include "types/order/order_type.hpp"

namespace zarn {
namespace {

// Order ids are Python str keys; entries become Order views.
struct OrderMapEntries {
  using Map = OrderMap;
  static constexpr std::string_view name = "OrderMap";
  // The orders that can fill, then the stops that wait for their trigger.
  static AllOrders entries(const OrderMap& map) { return all_orders(map); }

  // An optional inside the Result keeps a key that yields no id apart from a conversion that
  // fails.
  static Result<std::optional<std::string>> key_from_python(PyObject* key) { return py::to_key_string(key); }
  static Result<py::Ref> value_to_python(std::shared_ptr<OrderData> order) {
    return order_to_python(std::move(order));
  }
};

}  // namespace

Result<py::Ref> order_map_to_python(std::shared_ptr<OrderMap> map) {
  return MapViewType<OrderMapEntries>::make(std::move(map));
}

}  // namespace zarn
