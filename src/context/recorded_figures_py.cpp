/*
 * Hands Python a context's P&L, a fill's figures and its tally of refusals as texts, tuples and a
 * list. Both fill functions take one path: bind the single argument `order`, check its type, read
 * a FillRecord from the context and that order, and let FillRows build the tuple. `self` must be a
 * context object, as only the order's type is checked here.
 */
#include "context/recorded_figures_py.hpp"

#include <array>
#include <string>

#include "context/context_data.hpp"
#include "context/fill_rows_py.hpp"
#include "py/convert.hpp"
#include "py/view.hpp"
#include "types/base/record.hpp"
#include "types/base/to_python.hpp"
#include "types/order/order_type.hpp"

namespace zarn::context_methods {
namespace {

constexpr std::array<std::string_view, 1> kOrderArgument{"order"};

Result<std::shared_ptr<OrderData>> order_record(PyObject* object) {
  ZARN_TRY(PyTypeObject * type, order_type().get());
  // Subclasses of Order pass too. The check has to come before record_of, which takes the object
  // to hold an OrderData.
  if (!PyObject_TypeCheck(object, type)) return py::cannot_convert(object, "Order");
  return py::record_of<OrderData>(object);
}

Result<FillRecord> fill_of(PyObject* self, const py::Arguments& arguments, std::string_view function) {
  std::array<PyObject*, kOrderArgument.size()> args{};
  ZARN_CHECK(py::bind({function, kOrderArgument, 1}, arguments, args));
  ZARN_TRY(const std::shared_ptr<OrderData> order, py::convert_argument("order", args[0], order_record));
  return read_fill_record(*py::record_of<ContextData>(self), *order);
}

}  // namespace

Result<py::Ref> pnl_text(PyObject* self) {
  return decimal_text(read_field(*py::record_of<ContextData>(self), &ContextData::pnl));
}

Result<py::Ref> fill_figures(PyObject* self, const py::Arguments& arguments) {
  ZARN_TRY(const FillRecord fill, fill_of(self, arguments, "fill_figures"));
  // The FillRows lives for this one row, so no objects are shared with the row of an earlier call.
  return FillRows(FillItems::FiguresOnly).row(fill);
}

Result<py::Ref> fill_row(PyObject* self, const py::Arguments& arguments) {
  ZARN_TRY(const FillRecord fill, fill_of(self, arguments, "fill_row"));
  return FillRows(FillItems::WithFields).row(fill);
}

// [(code, reason, count, time of the first, message of the first)] per instrument and reason, in the order each
// pair was first refused.
Result<py::Ref> refusals(PyObject* self) {
  // A local copy, so the Python objects below are built from entries that later refusals cannot
  // change.
  const std::vector<RefusalTally::Entry> entries =
      read_field(*py::record_of<ContextData>(self), &ContextData::refusals).entries;
  ZARN_TRY(py::Ref list, py::check(PyList_New(static_cast<Py_ssize_t>(entries.size()))));
  // Two cash refusals and one margin refusal of the same instrument give two rows, with counts 2
  // and 1.
  for (size_t i = 0; i < entries.size(); ++i) {
    const RefusalTally::Entry& entry = entries[i];
    ZARN_TRY(py::Ref code, to_python(entry.code));
    ZARN_TRY(py::Ref reason, to_python(std::string(reason_name(entry.reason))));
    ZARN_TRY(py::Ref count, to_python(entry.count));
    ZARN_TRY(py::Ref first, to_python(entry.first));
    ZARN_TRY(py::Ref message, to_python(entry.first_message));
    // PyTuple_Pack takes its own references, so the five handles still drop theirs at the end of
    // the turn.
    ZARN_TRY(py::Ref row, py::check(PyTuple_Pack(5, code.get(), reason.get(), count.get(), first.get(),
                                                 message.get())));
    // PyList_SET_ITEM steals the reference, hence release(). The slot is still null from
    // PyList_New, so no old item is leaked.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), row.release());
  }
  return list;
}

}  // namespace zarn::context_methods
