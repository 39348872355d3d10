#include "context/recorded_figures_py.hpp"

#include <array>
#include <optional>
#include <string>

#include "context/context_data.hpp"
#include "py/convert.hpp"
#include "py/view.hpp"
#include "types/market/symbol.hpp"
#include "types/position/direction_position.hpp"
#include "types/position/position.hpp"
#include "types/base/record.hpp"
#include "types/base/to_python.hpp"
#include "types/order/order_type.hpp"

namespace zarn::context_methods {
namespace {

constexpr std::array<std::string_view, 1> kFillFigures{"order"};
constexpr std::array<std::string_view, 1> kFillRow{"order"};
constexpr size_t kFigureCount = 7;  // after the time
// The order's own fields `fill_row` gives after the figures: id, code, direction, side, remark, kind, liquidation.
constexpr size_t kOrderFields = 7;

Result<std::shared_ptr<OrderData>> order_record(PyObject* object) {
  ZARN_TRY(PyTypeObject * type, order_type().get());
  if (!PyObject_TypeCheck(object, type)) return py::cannot_convert(object, "Order");
  return py::record_of<OrderData>(object);
}

}  // namespace

Result<py::Ref> pnl_text(PyObject* self) {
  return decimal_text(read_field(*py::record_of<ContextData>(self), &ContextData::pnl));
}

namespace {

// (time in nanoseconds since the epoch, deal_size, deal_price, deal_fee, the size held and the average entry
// price of the order's side, cash.total, margin.total), each record read under its own lock in turn, as the
// first items of a tuple of `size` items.
Result<py::Ref> figures_tuple(PyObject* self, const OrderData& order, size_t size) {
  Codes code{};
  Direction direction{};
  std::array<Decimal, 7> figures;
  {
    std::shared_lock lock(order.mutex);
    code = order.code;
    direction = order.direction;
    figures[0] = order.deal_size;
    figures[1] = order.deal_price;
    figures[2] = order.deal_fee;
  }
  const ContextData& context = *py::record_of<ContextData>(self);
  Time time{};
  std::shared_ptr<VolumeData> cash, margin;
  std::shared_ptr<SymbolMap> symbols;
  {
    std::shared_lock lock(context.mutex);
    time = context.time;
    cash = context.cash;
    margin = context.margin;
    symbols = context.symbols;
  }
  if (const std::shared_ptr<SymbolData> symbol = find_symbol(*symbols, code)) {
    const auto position = read_field(*symbol, &SymbolData::position);
    const auto side = direction == Direction::Long ? read_field(*position, &PositionData::long_side)
                                                   : read_field(*position, &PositionData::short_side);
    figures[3] = read_field(*read_field(*side, &DirectionPositionData::size), &VolumeData::total);
    figures[4] = read_field(*side, &DirectionPositionData::price);
  }
  figures[5] = read_field(*cash, &VolumeData::total);
  figures[6] = read_field(*margin, &VolumeData::total);
  ZARN_TRY(const int64_t nanos, time_to_nanos(time));
  ZARN_TRY(py::Ref tuple, py::check(PyTuple_New(static_cast<Py_ssize_t>(size))));
  ZARN_TRY(py::Ref first, py::new_int(nanos));
  PyTuple_SET_ITEM(tuple.get(), 0, first.release());
  for (size_t i = 0; i < figures.size(); ++i) {
    ZARN_TRY(py::Ref text, decimal_text(figures[i]));
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i + 1), text.release());
  }
  return tuple;
}

}  // namespace

Result<py::Ref> fill_figures(PyObject* self, const py::Arguments& arguments) {
  std::array<PyObject*, kFillFigures.size()> args{};
  ZARN_CHECK(py::bind({"fill_figures", kFillFigures, 1}, arguments, args));
  ZARN_TRY(const std::shared_ptr<OrderData> order, py::convert_argument("order", args[0], order_record));
  return figures_tuple(self, *order, 1 + kFigureCount);
}

// The figures, then the order's fields, copied under one read lock and converted after it.
Result<py::Ref> fill_row(PyObject* self, const py::Arguments& arguments) {
  std::array<PyObject*, kFillRow.size()> args{};
  ZARN_CHECK(py::bind({"fill_row", kFillRow, 1}, arguments, args));
  ZARN_TRY(const std::shared_ptr<OrderData> order, py::convert_argument("order", args[0], order_record));
  ZARN_TRY(py::Ref row, figures_tuple(self, *order, 1 + kFigureCount + kOrderFields));
  std::string id;
  std::optional<std::string> remark;
  Codes code{};
  Direction direction{};
  Side side{};
  OrderKind kind{};
  bool liquidation = false;
  {
    std::shared_lock lock(order->mutex);
    id = order->id;
    code = order->code;
    direction = order->direction;
    side = order->side;
    remark = order->remark;
    kind = order->kind;
    liquidation = order->liquidation;
  }
  std::array<py::Ref, kOrderFields> fields;
  ZARN_TRY(fields[0], to_python(id));
  ZARN_TRY(fields[1], to_python(code));
  ZARN_TRY(fields[2], to_python(direction));
  ZARN_TRY(fields[3], to_python(side));
  ZARN_TRY(fields[4], to_python(remark));
  ZARN_TRY(fields[5], py::new_str(std::string(kind_name(kind))));
  ZARN_TRY(fields[6], to_python(liquidation));
  for (size_t i = 0; i < fields.size(); ++i) {
    PyTuple_SET_ITEM(row.get(), static_cast<Py_ssize_t>(1 + kFigureCount + i), fields[i].release());
  }
  return row;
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
