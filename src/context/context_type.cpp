/*
 * Defines the Python type of a Context, a view over a shared ContextData, and the function that
 * makes such a view. The getters and get_equity fetch the record from `self` through context_of
 * and convert what they read; orders, logs and time helpers are handled by functions declared in
 * other headers and only listed here. The property and method tables feed the slots, the slots
 * feed the spec, and context_type wraps the spec in one lazy type object. context_to_python pairs
 * that type with a record and its owner.
 */
#include "context/context_type.hpp"

#include "context/context_methods_py.hpp"
#include "context/fill_log_py.hpp"
#include "context/recorded_figures_py.hpp"
#include "context/static_methods_py.hpp"
#include "py/function.hpp"
#include "types/base/property.hpp"
#include "types/base/volume_type.hpp"
#include "types/market/symbol_map_type.hpp"

namespace zarn {
namespace {

// The result is a reference into the record behind the view, not a copy, so it may be used only
// while `self` keeps that record alive. The pointer is dereferenced unchecked: `self` must be a
// Context view.
const ContextData& context_of(PyObject* self) { return *py::record_of<ContextData>(self); }

Result<py::Ref> cash(PyObject* self) { return volume_to_python(read_field(context_of(self), &ContextData::cash)); }
Result<py::Ref> margin(PyObject* self) {
  return volume_to_python(read_field(context_of(self), &ContextData::margin));
}
Result<py::Ref> symbols(PyObject* self) {
  return symbol_map_to_python(read_field(context_of(self), &ContextData::symbols));
}

// cash.total + margin.total + pnl, the balances read inside the context's read lock.
Result<py::Ref> get_equity(PyObject* self) {
  const ContextData& context = context_of(self);
  // Declared outside the block so that the values outlive the lock: the sums and the conversion to
  // Python run after it is released.
  Decimal cash_total, margin_total, pnl;
  {
    // One lock spans all three reads, so the context's pointers and pnl cannot be changed between
    // them. read_field on the two volumes adds each volume's own lock inside this one.
    std::shared_lock lock(context.mutex);
    cash_total = read_field(*context.cash, &VolumeData::total);
    margin_total = read_field(*context.margin, &VolumeData::total);
    // Read directly, since read_field on the context would take the lock already held here.
    pnl = context.pnl;
  }
  ZARN_TRY(const Decimal balances, add(cash_total, margin_total));
  // With cash 1000, margin 200 and pnl -50, balances is 1200 and equity 1150. Either addition can
  // fail, and its error is then returned in place of a figure.
  ZARN_TRY(const Decimal equity, add(balances, pnl));
  return to_python(equity);
}

// CPython reads the table up to the empty entry, so new properties go before it. The table has to
// outlive the type, which keeps pointers into it.
PyGetSetDef properties[] = {
    ZARN_GETTER("cash", cash),
    ZARN_GETTER("margin", margin),
    ZARN_FIELD_PROPERTY(ContextData, pnl),
    ZARN_FIELD_PROPERTY(ContextData, time),
    ZARN_FIELD_PROPERTY(ContextData, mode),
    ZARN_FIELD_PROPERTY(ContextData, history_size),
    ZARN_GETTER("symbols", symbols),
    ZARN_FIELD_PROPERTY(ContextData, liquidations),
    ZARN_FIELD_PROPERTY(ContextData, shortfall),
    {},
};

// The text beside a method is the signature Python shows; the arguments are bound separately.
// `start` of fill_log, for instance, is also named in that function's own parameter list, so a
// rename or a new default has to be made in both places.
PyMethodDef methods[] = {
    ZARN_NOARGS_METHOD("get_equity", get_equity),
    ZARN_METHOD("place_order", context_methods::place_order,
                "($self, code, direction, side, size, price, id=None, remark=None)"),
    ZARN_METHOD("place_market_order", context_methods::place_market_order,
                "($self, code, direction, side, size, id=None, remark=None)"),
    ZARN_METHOD("place_stop_order", context_methods::place_stop_order,
                "($self, code, direction, side, size, trigger, price=None, id=None, remark=None, oco=None)"),
    ZARN_METHOD("cancel_order", context_methods::cancel_order, "($self, code, id)"),
    ZARN_METHOD("show_log", context_methods::show_log, "($self, level, *args)"),
    ZARN_NOARGS_METHOD("pnl_text", context_methods::pnl_text),
    ZARN_METHOD("fill_figures", context_methods::fill_figures, "($self, order)"),
    ZARN_METHOD("fill_row", context_methods::fill_row, "($self, order)"),
    ZARN_NOARGS_METHOD("refusals", context_methods::refusals),
    ZARN_NOARGS_METHOD("keep_fill_log", context_methods::keep_fill_log),
    ZARN_METHOD("fill_log", context_methods::fill_log, "($self, start=0)"),
    ZARN_METHOD("funding_log", context_methods::funding_log, "($self, start=0)"),
    ZARN_NOARGS_METHOD("order_counts", context_methods::order_counts),
    ZARN_STATIC_NOARGS_METHOD("new_id", context_static::new_id),
    ZARN_STATIC_METHOD("str_to_time", context_static::str_to_time, "(s)"),
    ZARN_STATIC_METHOD("time_to_str", context_static::time_to_str, "(t, fmt)"),
    ZARN_STATIC_METHOD("nanos_to_time", context_static::nanos_to_time, "(nanos)"),
    ZARN_STATIC_METHOD("millis_to_time", context_static::millis_to_time, "(millis)"),
    {},
};

PyType_Slot slots[] = {
    ZARN_OWNED_VIEW_SLOTS(ContextData),
    {Py_tp_getset, properties},
    {Py_tp_methods, methods},
    {0, nullptr},
};

// CPython splits the name at its last dot: the type is called Context and its __module__ reads
// builtins. The instance size is that of the owned view, not of ContextData.
PyType_Spec type_spec{"builtins.Context", sizeof(py::OwnedView<ContextData>), 0, py::kOwnedViewFlags, slots};

}  // namespace

py::LazyType& context_type() {
  // A function-local static, so every caller shares one type object, built from type_spec on the
  // first call.
  static py::LazyType type(&type_spec);
  return type;
}

Result<py::Ref> context_to_python(std::shared_ptr<ContextData> context, const py::Ref& owner) {
  return py::make_owned_view(context_type(), std::move(context), owner);
}

}  // namespace zarn
