#include "context/context_methods_py.hpp"

#include <array>
#include <string>

#include "context/context_data.hpp"
#include "context/log.hpp"
#include "py/convert.hpp"
#include "py/error.hpp"
#include "py/signals.hpp"
#include "py/view.hpp"
#include "types/base/codes.hpp"
#include "types/base/record.hpp"
#include "types/base/to_python.hpp"
#include "types/order/order_type.hpp"

namespace zarn::context_methods {
namespace {

constexpr std::array<std::string_view, 7> kPlaceOrder{"code", "direction", "side", "size", "price", "id", "remark"};
constexpr std::array<std::string_view, 6> kPlaceMarketOrder{"code", "direction", "side", "size", "id", "remark"};
constexpr std::array<std::string_view, 9> kPlaceStopOrder{"code",  "direction", "side",   "size", "trigger",
                                                          "price", "id",        "remark", "oco"};
constexpr std::array<std::string_view, 2> kCancelOrder{"code", "id"};
constexpr std::array<std::string_view, 1> kShowLog{"level"};

const std::shared_ptr<ContextData>& context_of(PyObject* self) { return py::record_of<ContextData>(self); }

// None (or an omitted argument) is absent; anything else must be a str.
Result<std::optional<std::string>> optional_text(PyObject* object) {
  if (object == nullptr || object == Py_None) return std::optional<std::string>();
  ZARN_TRY(std::string text, py::to_string(object));
  return std::optional<std::string>(std::move(text));
}

Status require_instrument(const ContextData& context, Codes code) {
  {
    std::shared_lock context_lock(context.mutex);
    std::shared_lock map_lock(context.symbols->mutex);
    if (context.symbols->symbols.contains(code)) return Status::success();
  }
  return Error("交易对不存在: " + std::string(member_name(code)));
}

// None (or an omitted argument) is absent; anything else a decimal value.
Result<std::optional<Decimal>> optional_decimal(PyObject* object) {
  if (object == nullptr || object == Py_None) return std::optional<Decimal>();
  ZARN_TRY(const Decimal value, decimal_from_python(object));
  return std::optional<Decimal>(value);
}

bool is_positive(const std::optional<Decimal>& value) { return !value || value->is_positive(); }

// The checks the engine relies on: the instrument is in the run, spot is never short, size, trigger and price
// positive where the order has them. The message shows each figure the order has, as given.
Status check_request(const ContextData& context, const OrderRequest& request) {
  ZARN_CHECK(require_instrument(context, request.code));
  const std::string name(member_name(request.code));
  if (is_spot(request.code) && request.direction == Direction::Short) {
    return Error("现货不支持做空. 交易对: " + name);
  }
  if (request.size.is_positive() && is_positive(request.price) && is_positive(request.trigger)) {
    return Status::success();
  }
  std::string message = "参数错误. 交易对: " + name + ", 数量: " + request.size.to_string();
  if (request.trigger) message += ", 触发价格: " + request.trigger->to_string();
  if (request.price) message += ", 价格: " + request.price->to_string();
  return Error(std::move(message));
}

// The first four arguments of every placement: code, direction, side, size.
Status convert_order(std::span<PyObject* const> args, OrderRequest& request) {
  ZARN_TRY(request.code, py::convert_argument("code", args[0], EnumType<Codes>::from_py));
  ZARN_TRY(request.direction, py::convert_argument("direction", args[1], EnumType<Direction>::from_py));
  ZARN_TRY(request.side, py::convert_argument("side", args[2], EnumType<Side>::from_py));
  ZARN_TRY(request.size, py::convert_argument("size", args[3], decimal_from_python));
  return Status::success();
}

// Checks the request, hands it to the engine and makes the (ok, order, message) tuple of its answer.
Result<py::Ref> place(PyObject* self, OrderRequest request) {
  const auto& context = context_of(self);
  ZARN_CHECK(check_request(*context, request));
  ZARN_TRY(const std::shared_ptr<Runtime> runtime, engine_of(*context));
  ZARN_TRY(PlaceOrderResult result, runtime->place_order(std::move(request)));

  py::Ref order = py::none();
  if (result.order) {
    ZARN_TRY(order, order_to_python(std::move(result.order)));
  }
  ZARN_TRY(py::Ref message, to_python(result.message));
  return py::check(PyTuple_Pack(3, result.ok ? Py_True : Py_False, order.get(), message.get()));
}

}  // namespace

Result<py::Ref> place_order(PyObject* self, const py::Arguments& arguments) {
  std::array<PyObject*, kPlaceOrder.size()> args{};
  ZARN_CHECK(py::bind({"place_order", kPlaceOrder, 5}, arguments, args));
  OrderRequest request;
  ZARN_CHECK(convert_order(args, request));
  ZARN_TRY(request.price, py::convert_argument("price", args[4], decimal_from_python));
  ZARN_TRY(request.id, py::convert_argument("id", args[5], optional_text));
  ZARN_TRY(request.remark, py::convert_argument("remark", args[6], optional_text));
  return place(self, std::move(request));
}

Result<py::Ref> place_market_order(PyObject* self, const py::Arguments& arguments) {
  std::array<PyObject*, kPlaceMarketOrder.size()> args{};
  ZARN_CHECK(py::bind({"place_market_order", kPlaceMarketOrder, 4}, arguments, args));
  OrderRequest request;
  request.kind = OrderKind::Market;
  ZARN_CHECK(convert_order(args, request));
  ZARN_TRY(request.id, py::convert_argument("id", args[4], optional_text));
  ZARN_TRY(request.remark, py::convert_argument("remark", args[5], optional_text));
  return place(self, std::move(request));
}

Result<py::Ref> place_stop_order(PyObject* self, const py::Arguments& arguments) {
  std::array<PyObject*, kPlaceStopOrder.size()> args{};
  ZARN_CHECK(py::bind({"place_stop_order", kPlaceStopOrder, 5}, arguments, args));
  OrderRequest request;
  request.kind = OrderKind::Stop;
  ZARN_CHECK(convert_order(args, request));
  ZARN_TRY(request.trigger, py::convert_argument("trigger", args[4], decimal_from_python));
  ZARN_TRY(request.price, py::convert_argument("price", args[5], optional_decimal));
  ZARN_TRY(request.id, py::convert_argument("id", args[6], optional_text));
  ZARN_TRY(request.remark, py::convert_argument("remark", args[7], optional_text));
  ZARN_TRY(request.oco, py::convert_argument("oco", args[8], optional_text));
  return place(self, std::move(request));
}

Result<py::Ref> cancel_order(PyObject* self, const py::Arguments& arguments) {
  std::array<PyObject*, kCancelOrder.size()> args{};
  ZARN_CHECK(py::bind({"cancel_order", kCancelOrder, 2}, arguments, args));
  ZARN_TRY(const Codes code, py::convert_argument("code", args[0], EnumType<Codes>::from_py));
  ZARN_TRY(const std::string id, py::convert_argument("id", args[1], py::to_string));

  const auto& context = context_of(self);
  ZARN_CHECK(require_instrument(*context, code));
  ZARN_TRY(const std::shared_ptr<Runtime> runtime, engine_of(*context));
  ZARN_TRY(CancelOrderResult result, runtime->cancel_order(code, id));

  ZARN_TRY(py::Ref message, to_python(result.message));
  return py::check(PyTuple_Pack(2, result.ok ? Py_True : Py_False, message.get()));
}

namespace {

// The whole text, NULs included. A str that UTF-8 cannot carry (a lone surrogate) is written with the offending
// code points escaped, as Python writes such text to stderr. False, with a Python error set, only when out of
// memory.
bool append_log_text(std::string& line, PyObject* str) {
  Py_ssize_t size = 0;
  if (const char* utf8 = PyUnicode_AsUTF8AndSize(str, &size)) {
    line.append(utf8, static_cast<size_t>(size));
    return true;
  }
  PyErr_Clear();
  const py::Ref escaped = py::Ref::steal(PyUnicode_AsEncodedString(str, "utf-8", "backslashreplace"));
  if (!escaped) return false;
  line.append(PyBytes_AS_STRING(escaped.get()), static_cast<size_t>(PyBytes_GET_SIZE(escaped.get())));
  return true;
}

}  // namespace

Result<py::Ref> show_log(PyObject* self, const py::Arguments& arguments) {
  std::array<PyObject*, kShowLog.size()> args{};
  std::span<PyObject* const> texts;
  ZARN_CHECK(py::bind({"show_log", kShowLog, 1, true}, arguments, args, &texts));
  ZARN_TRY(const LogLevel level, py::convert_argument("level", args[0], EnumType<LogLevel>::from_py));

  const ContextData& context = *context_of(self);
  // Below the threshold nothing is converted to text: str() of the arguments may be costly or have effects.
  if (!log_enabled(context, LogSource::Strategy, level)) return py::none();

  std::string line;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) line += ' ';
    const py::Ref str = py::Ref::steal(PyObject_Str(texts[i]));
    if (!str || !append_log_text(line, str.get())) {
      // str() runs the handlers of pending signals first: Ctrl-C (KeyboardInterrupt) and an exit are no failing
      // __str__ but a stop, so they end the call and the line is not logged.
      if (!PyErr_ExceptionMatches(PyExc_Exception)) return py::fetch_error();
      // A failing __str__ must not stop the strategy: report it and show a placeholder.
      PyErr_WriteUnraisable(texts[i]);
      line += "<unprintable " + py::type_name(texts[i]) + " object>";
    }
  }
  log(context, LogSource::Strategy, level, line);
  // A Ctrl-C while the line waited for room in the logger's queue dropped it; it is raised here.
  ZARN_CHECK(py::check_signals());
  return py::none();
}

}  // namespace zarn::context_methods
