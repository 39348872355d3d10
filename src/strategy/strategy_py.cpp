#include "strategy/strategy_py.hpp"

#include "py/error.hpp"
#include "types/order/order_type.hpp"

namespace zarn {
namespace {

constexpr const char* kHookNames[kHookCount] = {
    "__on_inject_context__", "__on_inject_backtest__", "__on_init__",   "__on_stop__",
    "__on_history_candle__", "__on_candle__",          "__on_backtest_tick__", "__on_timer__",
    "__on_position__",       "__on_order__",           "__on_cash__",   "__on_margin__",
};

Status call_with(const Strategy& strategy, Hook hook, Result<py::Ref> argument) {
  if (!argument.ok()) return std::move(argument).error();
  PyObject* args[] = {argument->get()};
  return call_hook(strategy, hook, args);
}

}  // namespace

Strategy::~Strategy() {
  // The last holder may not be a Python thread; the references must be released with the interpreter lock held.
  PyGILState_STATE state = PyGILState_Ensure();
  for (py::Ref& hook : hooks) hook = py::Ref();
  PyGILState_Release(state);
}

Result<std::shared_ptr<Strategy>> resolve_strategy(PyObject* strategy_class) {
  ZARN_TRY(py::Ref instance, py::check(PyObject_CallNoArgs(strategy_class)));
  auto strategy = std::make_shared<Strategy>();
  for (size_t i = 0; i < kHookCount; ++i) {
    ZARN_TRY(strategy->hooks[i], py::check(PyObject_GetAttrString(instance.get(), kHookNames[i])));
  }
  return strategy;
}

Status call_hook(const Strategy& strategy, Hook hook, std::span<PyObject* const> args) {
  PyObject* callable = strategy.hooks[static_cast<size_t>(hook)].get();
  PyObject* result = PyObject_Vectorcall(callable, args.data(), args.size(), nullptr);
  if (result == nullptr) {
    if (!PyErr_Occurred()) {
      return py::make_error(PyExc_SystemError, "attempted to fetch exception but none was set");
    }
    return py::fetch_error();
  }
  Py_DECREF(result);
  return Status::success();
}

Status on_order(const Strategy& strategy, std::shared_ptr<OrderData> order) {
  return call_with(strategy, Hook::Order, order_to_python(std::move(order)));
}

}  // namespace zarn
