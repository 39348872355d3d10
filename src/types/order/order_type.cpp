/*
 * Shows an order to Python as a view whose type is described by static tables: the getters feed
 * the property table, the slots point to it, and the spec points to the slots. order_type() wraps
 * that spec once, and order_to_python pairs it with a shared OrderData. The view's repr takes its
 * text from describe_order, while kind names come from a process-wide cache.
 */
#include "types/order/order_type.hpp"

#include <array>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "types/base/property.hpp"
#include "types/order/order_text.hpp"

namespace zarn {
namespace {

Result<py::Ref> kind(PyObject* self) {
  return kind_text(read_field(*py::record_of<OrderData>(self), &OrderData::kind));
}

// An order without a trigger reads as None, so a strategy can tell it from one whose trigger is a
// number.
Result<py::Ref> trigger(PyObject* self) {
  const std::optional<Decimal> value = read_field(*py::record_of<OrderData>(self), &OrderData::trigger);
  return value ? to_python(*value) : py::none();
}

// "Order(limit Buy Long BTC_SWAP 0.5 @ 42000.1, New, id='bid-1')": the fields read under one lock, so that the
// line shows one moment of the order.
PyObject* repr(PyObject* self) {
  return py::finish_guarded([&]() -> Result<py::Ref> {
    std::string description;
    // Both strings are copied out so that the lock is released before any Python object is made.
    std::string id;
    {
      const OrderData& order = *py::record_of<OrderData>(self);
      std::shared_lock lock(order.mutex);
      description = describe_order(order);
      id = order.id;
    }
    ZARN_TRY(const py::Ref id_text, py::new_str(id));
    // %R puts the id through Python's repr, which picks the quotes and escapes: it's shows as
    // id="it's".
    PyObject* text = PyUnicode_FromFormat("Order(%s, id=%R)", description.c_str(), id_text.get());
    if (text == nullptr) return py::fetch_error();
    return py::Ref::steal(text);
  });
}

// The empty last entry marks the end of the table for Python.
PyGetSetDef properties[] = {
    ZARN_FIELD_PROPERTY(OrderData, id),
    ZARN_FIELD_PROPERTY(OrderData, code),
    ZARN_FIELD_PROPERTY(OrderData, direction),
    ZARN_FIELD_PROPERTY(OrderData, side),
    ZARN_FIELD_PROPERTY(OrderData, status),
    ZARN_FIELD_PROPERTY(OrderData, size),
    ZARN_FIELD_PROPERTY(OrderData, price),
    ZARN_FIELD_PROPERTY(OrderData, deal_size),
    ZARN_FIELD_PROPERTY(OrderData, deal_price),
    ZARN_FIELD_PROPERTY(OrderData, deal_fee),
    ZARN_FIELD_PROPERTY(OrderData, frozen_cash),
    ZARN_FIELD_PROPERTY(OrderData, frozen_margin),
    ZARN_FIELD_PROPERTY(OrderData, remark),
    ZARN_FIELD_PROPERTY(OrderData, create_time),
    ZARN_FIELD_PROPERTY(OrderData, update_time),
    ZARN_GETTER("kind", kind),
    ZARN_GETTER("trigger", trigger),
    ZARN_FIELD_PROPERTY(OrderData, triggered),
    ZARN_FIELD_PROPERTY(OrderData, oco),
    ZARN_FIELD_PROPERTY(OrderData, liquidation),
    {},
};

PyType_Slot slots[] = {
    ZARN_VIEW_SLOTS(OrderData),
    {Py_tp_repr, reinterpret_cast<void*>(repr)},
    {Py_tp_getset, properties},
    {0, nullptr},
};

PyType_Spec type_spec{"builtins.Order", sizeof(py::View<OrderData>), 0, py::kTypeFlags, slots};

}  // namespace

Result<py::Ref> kind_text(OrderKind kind) {
  // Sized by Stop as the highest kind: a kind numbered above it needs a larger array, or at()
  // throws.
  static std::array<PyObject*, static_cast<size_t>(OrderKind::Stop) + 1> texts{};
  PyObject*& text = texts.at(static_cast<size_t>(kind));
  if (text == nullptr) {
    const std::string name(kind_name(kind));
    text = PyUnicode_InternFromString(name.c_str());
    if (text == nullptr) return py::fetch_error();
  }
  // The array keeps its own reference for later calls, so this one must not be stolen.
  return py::Ref::borrow(text);
}

py::LazyType& order_type() {
  static py::LazyType type(&type_spec);
  return type;
}

Result<py::Ref> order_to_python(std::shared_ptr<OrderData> order) {
  return py::make_view(order_type(), std::move(order));
}

}  // namespace zarn
