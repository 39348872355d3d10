/*
 * Converts between Time values and Python datetime objects through the C datetime API. Outward, a
 * Time is split into wall-clock fields and joined to a fixed-offset timezone; inward, the tzinfo
 * gives the offset first, then the fields and offset go through time_from_wall_clock. Both
 * directions load the API table before using it.
 */
#include <Python.h>
#include <datetime.h>

#include <string>

#include "py/convert.hpp"
#include "py/error.hpp"
#include "types/base/to_python.hpp"

namespace zarn {
namespace {

// datetime.h gives each source file its own static PyDateTimeAPI, so an import made elsewhere does
// not fill this one. The type checks and constructors below dereference it.
Status import_datetime() {
  if (PyDateTimeAPI == nullptr) {
    PyDateTime_IMPORT;
    // The import macro yields no status; a pointer that is still null is the only sign that it
    // failed.
    if (PyDateTimeAPI == nullptr) return py::fetch_error();
  }
  return Status::success();
}

// A datetime.timezone for `offset` seconds; the system's own offset is built once and reused.
Result<py::Ref> fixed_timezone(int32_t offset) {
  static PyObject* exchange_zone = nullptr;
  if (offset == kExchangeOffset && exchange_zone != nullptr) return py::Ref::borrow(exchange_zone);
  // The delta is normalised: -3600 is stored as -1 day and 82800 seconds.
  ZARN_TRY(py::Ref delta, py::check(PyDelta_FromDSU(0, offset, 0)));
  ZARN_TRY(py::Ref zone, py::check(PyTimeZone_FromOffset(delta.get())));
  // The copy's reference is handed to the static and not dropped, so the cached zone outlives its
  // callers.
  if (offset == kExchangeOffset) exchange_zone = py::Ref(zone).release();
  return zone;
}

// Warns that a leap second was folded into the previous second; a failing warning is reported, not raised.
void warn_leap_second() {
  if (PyErr_WarnEx(PyExc_UserWarning, "ignored leap-second, `datetime` does not support leap-seconds", 1) < 0) {
    // Clears the pending exception, since the datetime is still returned as a success.
    PyErr_WriteUnraisable(nullptr);
  }
}

Result<int32_t> utc_offset_seconds(PyObject* datetime) {
  PyObject* tzinfo = PyDateTime_DATE_GET_TZINFO(datetime);
  if (tzinfo == Py_None) return py::type_error("expected a datetime with non-None tzinfo");
  // Called with None instead of a moment: a fixed zone still answers with a delta, while a
  // regional zone gives None and is refused below.
  ZARN_TRY(py::Ref delta, py::check(PyObject_CallMethod(tzinfo, "utcoffset", "O", Py_None)));
  if (!PyDelta_Check(delta.get())) {
    ZARN_TRY(py::Ref repr, py::check(PyObject_Repr(tzinfo)));
    ZARN_TRY(std::string_view text, py::to_utf8(repr.get()));
    return py::type_error(std::string(text) + " is not a fixed offset timezone");
  }
  // Days count too, as negative offsets are normalised: -1 * 86400 + 82800 = -3600.
  const int64_t seconds = int64_t{PyDateTime_DELTA_GET_DAYS(delta.get())} * 86400 +
                          PyDateTime_DELTA_GET_SECONDS(delta.get());
  if (seconds <= -86400 || seconds >= 86400) return py::value_error("fixed offset out of bounds");
  return static_cast<int32_t>(seconds);
}

}  // namespace

Result<py::Ref> to_python(const Time& value) {
  ZARN_CHECK(import_datetime());
  WallClock wall = wall_clock(value);
  const bool leap_second = is_leap_second(wall);
  // The extra second sits in nanos, so 1,500,000,000 becomes 500,000,000; the division by 1000
  // below then drops digits under a microsecond.
  if (leap_second) wall.nanos -= kNanosPerSecond;
  ZARN_TRY(py::Ref zone, fixed_timezone(value.offset));
  ZARN_TRY(py::Ref datetime,
           py::check(PyDateTimeAPI->DateTime_FromDateAndTime(
               wall.year, static_cast<int>(wall.month), static_cast<int>(wall.day), static_cast<int>(wall.hour),
               static_cast<int>(wall.minute), static_cast<int>(wall.second), static_cast<int>(wall.nanos / 1000),
               zone.get(), PyDateTimeAPI->DateTimeType)));
  if (leap_second) warn_leap_second();
  return datetime;
}

Result<Time> time_from_python(PyObject* object) {
  ZARN_CHECK(import_datetime());
  if (!PyDateTime_Check(object)) return py::cannot_convert(object, "PyDateTime");
  ZARN_TRY(int32_t offset, utc_offset_seconds(object));
  const WallClock wall{
      PyDateTime_GET_YEAR(object),
      static_cast<uint32_t>(PyDateTime_GET_MONTH(object)),
      static_cast<uint32_t>(PyDateTime_GET_DAY(object)),
      static_cast<uint32_t>(PyDateTime_DATE_GET_HOUR(object)),
      static_cast<uint32_t>(PyDateTime_DATE_GET_MINUTE(object)),
      static_cast<uint32_t>(PyDateTime_DATE_GET_SECOND(object)),
      static_cast<uint32_t>(PyDateTime_DATE_GET_MICROSECOND(object)) * 1000,
  };
  Result<Time> time = time_from_wall_clock(wall, offset);
  if (time.ok()) return time;
  // The converter's own error is replaced by a ValueError that shows the datetime's repr.
  ZARN_TRY(py::Ref repr, py::check(PyObject_Repr(object)));
  ZARN_TRY(std::string_view text, py::to_utf8(repr.get()));
  return py::value_error("The datetime " + std::string(text) + " contains an incompatible timezone");
}

}  // namespace zarn
