/*
 * Wraps the id and time helpers as Python static methods, whose first parameter is therefore
 * ignored. A call with arguments goes through bind_all, converts each argument under its own name,
 * runs the helper and wraps the result; the first step to fail ends the call with its error.
 */
#include "context/static_methods_py.hpp"

#include <array>
#include <string>

#include "helpers/id/uuid7.hpp"
#include "helpers/time/format.hpp"
#include "helpers/time/parse.hpp"
#include "py/error.hpp"
#include "types/base/to_python.hpp"

namespace zarn::context_static {
namespace {

// Binds a one- or two-parameter static call and returns the borrowed arguments.
template <size_t N>
Result<std::array<PyObject*, N>> bind_all(std::string_view function, const std::array<std::string_view, N>& names,
                                          const py::Arguments& arguments) {
  // Slots follow the order of the names: for time_to_str, args[0] is "t" and args[1] is "fmt".
  std::array<PyObject*, N> slots{};
  ZARN_CHECK(py::bind({function, names, N}, arguments, slots));
  return slots;
}

constexpr std::array<std::string_view, 1> kS{"s"};
constexpr std::array<std::string_view, 2> kTFmt{"t", "fmt"};
constexpr std::array<std::string_view, 1> kNanos{"nanos"};
constexpr std::array<std::string_view, 1> kMillis{"millis"};

}  // namespace

Result<py::Ref> new_id(PyObject*) { return py::new_str(new_uuid7()); }

Result<py::Ref> str_to_time(PyObject*, const py::Arguments& arguments) {
  ZARN_TRY(auto args, bind_all("str_to_time", kS, arguments));
  ZARN_TRY(std::string_view text, py::convert_argument("s", args[0], py::to_utf8));
  // The zarn:: is needed: unqualified, the name would find this wrapper, which hides the helper.
  ZARN_TRY(Time time, zarn::str_to_time(text));
  return to_python(time);
}

Result<py::Ref> time_to_str(PyObject*, const py::Arguments& arguments) {
  ZARN_TRY(auto args, bind_all("time_to_str", kTFmt, arguments));
  ZARN_TRY(Time time, py::convert_argument("t", args[0], time_from_python));
  ZARN_TRY(std::string_view format, py::convert_argument("fmt", args[1], py::to_utf8));
  // Unwrapped by hand rather than with ZARN_TRY, so that a formatting failure reaches Python as a
  // ValueError with the same message.
  Result<std::string> text = format_time(time, format);
  if (!text.ok()) return py::value_error(text.error().message());
  return py::new_str(*text);
}

Result<py::Ref> nanos_to_time(PyObject*, const py::Arguments& arguments) {
  ZARN_TRY(auto args, bind_all("nanos_to_time", kNanos, arguments));
  ZARN_TRY(int64_t nanos, py::convert_argument("nanos", args[0], py::to_int64));
  // No failure to handle here, unlike in millis_to_time: 64-bit nanoseconds reach only about 292
  // years either side of the epoch, milliseconds about 292 million.
  return to_python(zarn::nanos_to_time(nanos));
}

Result<py::Ref> millis_to_time(PyObject*, const py::Arguments& arguments) {
  ZARN_TRY(auto args, bind_all("millis_to_time", kMillis, arguments));
  ZARN_TRY(int64_t millis, py::convert_argument("millis", args[0], py::to_int64));
  ZARN_TRY(Time time, zarn::millis_to_time(millis));
  return to_python(time);
}

}  // namespace zarn::context_static
