/*
 * Turns fill records into Python tuples: the time, the figures as text, and the order's own fields
 * if asked for. One FillRows object serves many rows and keeps the last time, the last text of
 * each figure column and the last remark. A value that repeats from row to row then reuses the
 * same immutable Python object instead of being converted again.
 */
#include "context/fill_rows_py.hpp"

#include "py/convert.hpp"
#include "types/base/to_python.hpp"
#include "types/order/order_type.hpp"

namespace zarn::context_methods {
namespace {

// The order's own fields a row gives after the figures: id, code, direction, side, remark, kind, liquidation.
constexpr size_t kOrderFields = 7;

}  // namespace

Result<py::Ref> FillRows::row(const FillRecord& fill) {
  // With seven figures a row has 8 items, or 15 with the order's fields.
  const size_t size = 1 + kFigureCount + (items_ == FillItems::WithFields ? kOrderFields : 0);
  ZARN_TRY(py::Ref tuple, py::check(PyTuple_New(static_cast<Py_ssize_t>(size))));
  PyObject* row = tuple.get();
  ZARN_TRY(py::Ref nanos, time(fill.time));
  // PyTuple_SET_ITEM takes over the reference, hence the release. If a later step fails, the tuple
  // is freed with its remaining slots still null, which CPython allows.
  PyTuple_SET_ITEM(row, 0, nanos.release());
  const std::array<const Decimal*, kFigureCount> figures{&fill.size, &fill.price, &fill.fee,   &fill.held,
                                                         &fill.entry, &fill.cash,  &fill.margin};
  for (size_t i = 0; i < figures.size(); ++i) {
    ZARN_TRY(py::Ref text, figure(i, *figures[i]));
    PyTuple_SET_ITEM(row, static_cast<Py_ssize_t>(1 + i), text.release());
  }
  if (items_ == FillItems::WithFields) {
    std::array<py::Ref, kOrderFields> fields;
    ZARN_TRY(fields[0], to_python(fill.id));
    ZARN_TRY(fields[1], EnumType<Codes>::member(fill.code));
    ZARN_TRY(fields[2], EnumType<Direction>::member(fill.direction));
    ZARN_TRY(fields[3], EnumType<Side>::member(fill.side));
    ZARN_TRY(fields[4], remark(fill.remark));
    ZARN_TRY(fields[5], kind_text(fill.kind));
    fields[6] = py::new_bool(fill.liquidation);
    for (size_t i = 0; i < fields.size(); ++i) {
      PyTuple_SET_ITEM(row, static_cast<Py_ssize_t>(1 + kFigureCount + i), fields[i].release());
    }
  }
  // Done once the row is full: the cyclic collector then no longer visits it, which matters when a
  // long log yields many rows.
  PyObject_GC_UnTrack(row);
  return tuple;
}

Result<py::Ref> FillRows::time(const Time& time) {
  ZARN_TRY(const int64_t nanos, time_to_nanos(time));
  // The empty reference is tested too, since before the first conversion `nanos_` does not stand
  // for any kept object.
  if (!time_ || nanos != nanos_) {
    ZARN_TRY(time_, py::new_int(nanos));
    nanos_ = nanos;
  }
  return time_;
}

Result<py::Ref> FillRows::figure(size_t index, const Decimal& value) {
  // Each column has its own slot, so a changing price does not push out an unchanged fee.
  Figure& kept = figures_[index];
  if (!kept.text || !kept.value.is_identical(value)) {
    ZARN_TRY(kept.text, decimal_text(value));
    // Stored only after the conversion succeeded, so a failure cannot pair the new value with the
    // old text.
    kept.value = value;
  }
  return kept.text;
}

Result<py::Ref> FillRows::remark(const std::optional<std::string>& remark) {
  // A missing remark gives None and leaves the kept text alone: with `a`, none, `a` in succession,
  // the third row reuses the first one's string.
  if (!remark) return py::none();
  if (!remark_ || *remark != remark_text_) {
    ZARN_TRY(remark_, py::new_str(*remark));
    remark_text_ = *remark;
  }
  return remark_;
}

}  // namespace zarn::context_methods
