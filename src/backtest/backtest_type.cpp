#include "backtest/backtest_type.hpp"

#include "backtest/collect_dropped_py.hpp"
#include "backtest/construct_py.hpp"
#include "context/context_type.hpp"
#include "helpers/log/console_logger.hpp"
#include "py/function.hpp"
#include "py/signals.hpp"
#include "types/base/property.hpp"

namespace zarn {
namespace {

// The type argument is unused: the object returned is the one construct_backtest makes, not one
// allocated here.
PyObject* backtest_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return py::finish_guarded([&] { return construct_backtest(args, kwargs); });
}

// Runs the backtest through the engine installed in its context; a successful run waits until its log lines are out.
Result<py::Ref> backtest_launche(PyObject* self) {
  ZARN_CHECK(start_console_logger(py::note_signals));
  const auto context = read_field(*py::record_of<BacktestData>(self), &BacktestData::context);
  ZARN_TRY(const std::shared_ptr<Runtime> engine, engine_of(*context));
  collect_dropped_before_run();
  ZARN_CHECK(engine->run());
  ZARN_CHECK(py::check_signals());  // a Ctrl-C that dropped the completion line
  ZARN_CHECK(flush_console_logger(py::check_signals));
  return py::none();
}

// The run's context, as a new view sharing the record the strategy's context reads, and keeping the engine alive
// as that one does: what a caller that holds only the backtest (a progress bar) reads the clock and account from.
Result<py::Ref> context(PyObject* self) {
  auto record = read_field(*py::record_of<BacktestData>(self), &BacktestData::context);
  PyObject* owner = reinterpret_cast<py::OwnedView<BacktestData>*>(self)->owner;
  return context_to_python(std::move(record), py::Ref::borrow(owner));
}

PyMethodDef methods[] = {
    ZARN_NOARGS_METHOD("launche", backtest_launche),
    {},
};

PyGetSetDef properties[] = {
    ZARN_FIELD_PROPERTY(BacktestData, begin),
    ZARN_FIELD_PROPERTY(BacktestData, end),
    ZARN_FIELD_PROPERTY(BacktestData, offset),
    ZARN_GETTER("context", context),
    {},
};

PyType_Slot slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(backtest_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(py::owned_view_dealloc<BacktestData>)},
    {Py_tp_traverse, reinterpret_cast<void*>(py::owned_view_traverse<BacktestData>)},
    {Py_tp_clear, reinterpret_cast<void*>(py::owned_view_clear<BacktestData>)},
    {Py_tp_doc, const_cast<char*>(ZARN_SIGNATURE(
                    "Backtest",
                    "(strategy, params, begin, end, symbols, cash=..., margin=..., history_size=5000, log_level=..., "
                    "*, slippage_bps=0, funding=False, liquidation=False, maintenance=..., reuse_candles=False)"))},
    {Py_tp_methods, methods},
    {Py_tp_getset, properties},
    {0, nullptr},
};

// The instance size must be that of the same OwnedView<BacktestData> that the dealloc, traverse
// and clear slots work on.
PyType_Spec type_spec{"builtins.Backtest", sizeof(py::OwnedView<BacktestData>), 0, py::kOwnedViewFlags, slots};

}  // namespace

py::LazyType& backtest_type() {
  static py::LazyType type(&type_spec);
  return type;
}

Result<py::Ref> backtest_to_python(std::shared_ptr<BacktestData> backtest, const py::Ref& owner) {
  return py::make_owned_view(backtest_type(), std::move(backtest), owner);
}

}  // namespace zarn
