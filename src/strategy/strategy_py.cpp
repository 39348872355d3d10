#include "strategy/strategy_py.hpp"

#include <algorithm>
#include <array>

#include "py/error.hpp"
#include "py/signals.hpp"
#include "types/base/to_python.hpp"
#include "types/market/candle_table_py.hpp"
#include "types/order/order_type.hpp"
#include "types/position/direction_position_type.hpp"

namespace zarn {
namespace {

constexpr const char* kHookNames[kHookCount] = {
    "__on_inject_context__", "__on_inject_backtest__", "__on_init__",   "__on_stop__",
    "__on_history_candle__", "__on_candle__",          "__on_backtest_tick__", "__on_timer__",
    "__on_position__",       "__on_order__",           "__on_cash__",   "__on_margin__",
};

// The most arguments a hook takes (the history candle hook's code and batch).
constexpr size_t kMostHookArguments = 2;

// A hook is normally a bound method: its function is called with the instance before the arguments, as calling
// the method does, without the method's own call layer in between.
PyObject* call_with_arguments(PyObject* callable, std::span<PyObject* const> args) {
  if (!PyMethod_Check(callable) || args.size() > kMostHookArguments) {
    return PyObject_Vectorcall(callable, args.data(), args.size(), nullptr);
  }
  std::array<PyObject*, kMostHookArguments + 1> with_instance{PyMethod_GET_SELF(callable)};
  std::copy(args.begin(), args.end(), with_instance.begin() + 1);
  return PyObject_Vectorcall(PyMethod_GET_FUNCTION(callable), with_instance.data(), args.size() + 1, nullptr);
}

}  // namespace

Strategy::~Strategy() {
  if (PyGILState_Check()) return;  // the references are released with the record
  // Released away from the interpreter lock: hand the references to the interpreter to drop when it next runs.
  auto* pending = new std::array<PyObject*, kHookCount + 2>;
  for (size_t i = 0; i < kHookCount; ++i) (*pending)[i] = hooks[i].release();
  (*pending)[kHookCount] = instance.release();
  (*pending)[kHookCount + 1] = bar_close.release();
  const auto release = [](void* argument) -> int {
    auto* references = static_cast<std::array<PyObject*, kHookCount + 2>*>(argument);
    for (PyObject* reference : *references) Py_XDECREF(reference);
    delete references;
    return 0;
  };
  if (Py_AddPendingCall(release, pending) < 0) delete pending;  // queue full: keeping them alive is the safe loss
}

Result<std::shared_ptr<Strategy>> resolve_strategy(PyObject* strategy_class) {
  ZARN_TRY(py::Ref instance, py::check(PyObject_CallNoArgs(strategy_class)));
  auto strategy = std::make_shared<Strategy>();
  for (size_t i = 0; i < kHookCount; ++i) {
    ZARN_TRY(strategy->hooks[i], py::check(PyObject_GetAttrString(instance.get(), kHookNames[i])));
  }
  strategy->instance = std::move(instance);
  return strategy;
}

Status resolve_bar_close_hook(Strategy& strategy) {
  const py::Ref instance = std::move(strategy.instance);
  if (!instance) return Status::success();
  py::Ref hook = py::Ref::steal(PyObject_GetAttrString(instance.get(), "_bar_close_hook"));
  if (!hook) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return py::fetch_error();
    PyErr_Clear();  // a strategy without the base class's helpers
    return Status::success();
  }
  if (hook.get() != Py_None) strategy.bar_close = std::move(hook);
  return Status::success();
}

int visit_hooks(const Strategy& strategy, visitproc visit, void* arg) {
  for (const py::Ref& hook : strategy.hooks) Py_VISIT(hook.get());
  Py_VISIT(strategy.instance.get());
  Py_VISIT(strategy.bar_close.get());
  return 0;
}

void release_hooks(Strategy& strategy) {
  // Each reference leaves the record before it is dropped: dropping it may run Python code that reaches here.
  for (py::Ref& hook : strategy.hooks) py::Ref released = std::move(hook);
  py::Ref instance = std::move(strategy.instance);
  py::Ref bar_close = std::move(strategy.bar_close);
}

Status call_hook(const Strategy& strategy, Hook hook, std::span<PyObject* const> args) {
  PyObject* callable = strategy.hooks[static_cast<size_t>(hook)].get();
  if (callable == nullptr) {
    return Error("策略已释放: " + std::string(kHookNames[static_cast<size_t>(hook)]) + " 无法调用");
  }
  PyObject* result = call_with_arguments(callable, args);
  if (result == nullptr) {
    if (!PyErr_Occurred()) {
      return py::make_error(PyExc_SystemError, "attempted to fetch exception but none was set");
    }
    return py::fetch_error();
  }
  Py_DECREF(result);
  return Status::success();
}

Status call_hook(const Strategy& strategy, Hook hook, Result<py::Ref> argument) {
  if (!argument.ok()) return std::move(argument).error();
  PyObject* args[] = {argument->get()};
  return call_hook(strategy, hook, args);
}

Status on_order(const Strategy& strategy, std::shared_ptr<OrderData> order) {
  return call_hook(strategy, Hook::Order, order_to_python(std::move(order)));
}

Status on_position(const Strategy& strategy, std::shared_ptr<DirectionPositionData> side) {
  return call_hook(strategy, Hook::Position, direction_position_to_python(std::move(side)));
}

Status on_timer(const Strategy& strategy, Timer timer) {
  return call_hook(strategy, Hook::Timer, to_python(timer));
}

Status on_history_candle(const Strategy& strategy, Codes code, std::shared_ptr<arrow::Table> table) {
  ZARN_TRY(const py::Ref instrument, to_python(code));
  ZARN_TRY(const py::Ref batch, candle_table_to_python(table));
  PyObject* args[] = {instrument.get(), batch.get()};
  return call_hook(strategy, Hook::HistoryCandle, args);
}

Status on_bar_close(const Strategy& strategy) {
  PyObject* hook = strategy.bar_close.get();
  if (hook == nullptr) return Status::success();
  PyObject* result = PyObject_CallNoArgs(hook);
  if (result == nullptr) return py::fetch_error();
  Py_DECREF(result);
  return Status::success();
}

Status notify(const Strategy& strategy, Hook hook) { return call_hook(strategy, hook, {}); }

Status check_interrupts() { return py::check_signals(); }

}  // namespace zarn
