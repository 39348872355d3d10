#pragma once

#include <Python.h>

#include <array>
#include <memory>
#include <span>

#include "py/ref.hpp"
#include "strategy/strategy.hpp"

namespace zarn {

struct Strategy {
  std::array<py::Ref, kHookCount> hooks;  // attribute values of the instance, normally bound methods
  // The instance, kept from its making until the bar-close hook has been looked up on it.
  py::Ref instance;
  // The instance's optional `_bar_close_hook`, read once __on_init__ has returned: a callable that the run calls
  // with no argument at the start of each minute's timer calls, or empty (missing or None) to call nothing.
  py::Ref bar_close;
  ~Strategy();
};

// Makes the instance (strategy_class()) and reads the twelve hooks by ordinary attribute lookup; the first
// failure is returned unchanged. The hooks keep the instance alive.
Result<std::shared_ptr<Strategy>> resolve_strategy(PyObject* strategy_class);

// Reads the instance's optional bar-close hook, then lets the instance go; an error other than the attribute's
// absence is returned unchanged.
Status resolve_bar_close_hook(Strategy& strategy);

// The garbage collector's view of the hooks: visits each, or drops them all (a hook called afterwards fails with
// an error saying the strategy was released).
int visit_hooks(const Strategy& strategy, visitproc visit, void* arg);
void release_hooks(Strategy& strategy);

// Calls a hook with positional arguments and drops its result.
Status call_hook(const Strategy& strategy, Hook hook, std::span<PyObject* const> args);
// Calls a hook with one argument, or fails with the error that building the argument gave.
Status call_hook(const Strategy& strategy, Hook hook, Result<py::Ref> argument);

}  // namespace zarn
