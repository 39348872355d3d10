#include "context/recorded_figures_py.hpp"

#include <array>
#include <string>

#include "context/context_data.hpp"
#include "py/convert.hpp"
#include "py/view.hpp"
#include "types/base/record.hpp"
#include "types/base/to_python.hpp"
#include "types/order/order_type.hpp"

namespace zarn::context_methods {
namespace {

constexpr std::array<std::string_view, 1> kOrderArgument{"order"};
constexpr size_t kFigureCount = 7;  // after the time
// The order's own fields a row gives after the figures: id, code, direction, side, remark, kind, liquidation.
constexpr size_t kOrderFields = 7;

Result<std::shared_ptr<OrderData>> order_record(PyObject* object) {
  ZARN_TRY(PyTypeObject * type, order_type().get());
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

Result<py::Ref> fill_tuple(const FillRecord& fill, FillItems items) {
  const size_t size = 1 + kFigureCount + (items == FillItems::WithFields ? kOrderFields : 0);
  ZARN_TRY(const int64_t nanos, time_to_nanos(fill.time));
  ZARN_TRY(py::Ref tuple, py::check(PyTuple_New(static_cast<Py_ssize_t>(size))));
  ZARN_TRY(py::Ref first, py::new_int(nanos));
  PyTuple_SET_ITEM(tuple.get(), 0, first.release());
  const std::array<const Decimal*, kFigureCount> figures{&fill.size, &fill.price, &fill.fee,   &fill.held,
                                                         &fill.entry, &fill.cash,  &fill.margin};
  for (size_t i = 0; i < figures.size(); ++i) {
    ZARN_TRY(py::Ref text, decimal_text(*figures[i]));
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(1 + i), text.release());
  }
  if (items == FillItems::FiguresOnly) return tuple;
  std::array<py::Ref, kOrderFields> fields;
  ZARN_TRY(fields[0], to_python(fill.id));
  ZARN_TRY(fields[1], to_python(fill.code));
  ZARN_TRY(fields[2], to_python(fill.direction));
  ZARN_TRY(fields[3], to_python(fill.side));
  ZARN_TRY(fields[4], to_python(fill.remark));
  ZARN_TRY(fields[5], py::new_str(std::string(kind_name(fill.kind))));
  ZARN_TRY(fields[6], to_python(fill.liquidation));
  for (size_t i = 0; i < fields.size(); ++i) {
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(1 + kFigureCount + i), fields[i].release());
  }
  return tuple;
}

Result<py::Ref> pnl_text(PyObject* self) {
  return decimal_text(read_field(*py::record_of<ContextData>(self), &ContextData::pnl));
}

Result<py::Ref> fill_figures(PyObject* self, const py::Arguments& arguments) {
  ZARN_TRY(const FillRecord fill, fill_of(self, arguments, "fill_figures"));
  return fill_tuple(fill, FillItems::FiguresOnly);
}

Result<py::Ref> fill_row(PyObject* self, const py::Arguments& arguments) {
  ZARN_TRY(const FillRecord fill, fill_of(self, arguments, "fill_row"));
  return fill_tuple(fill, FillItems::WithFields);
}

// [(code, reason, count, time of the first, message of the first)] per instrument and reason, in the order each
// pair was first refused.
Result<py::Ref> refusals(PyObject* self) {
  const std::vector<RefusalTally::Entry> entries =
      read_field(*py::record_of<ContextData>(self), &ContextData::refusals).entries;
  ZARN_TRY(py::Ref list, py::check(PyList_New(static_cast<Py_ssize_t>(entries.size()))));
  for (size_t i = 0; i < entries.size(); ++i) {
    const RefusalTally::Entry& entry = entries[i];
    ZARN_TRY(py::Ref code, to_python(entry.code));
    ZARN_TRY(py::Ref reason, to_python(std::string(reason_name(entry.reason))));
    ZARN_TRY(py::Ref count, to_python(entry.count));
    ZARN_TRY(py::Ref first, to_python(entry.first));
    ZARN_TRY(py::Ref message, to_python(entry.first_message));
    ZARN_TRY(py::Ref row, py::check(PyTuple_Pack(5, code.get(), reason.get(), count.get(), first.get(),
                                                 message.get())));
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), row.release());
  }
  return list;
}

}  // namespace zarn::context_methods
