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
  ~Strategy();
};

// Makes the instance (strategy_class()) and reads the twelve hooks by ordinary attribute lookup; the first
// failure is returned unchanged. The hooks keep the instance alive.
Result<std::shared_ptr<Strategy>> resolve_strategy(PyObject* strategy_class);

// The garbage collector's view of the hooks: visits each, or drops them all (a hook called afterwards fails with
// an error saying the strategy was released).
int visit_hooks(const Strategy& strategy, visitproc visit, void* arg);
void release_hooks(Strategy& strategy);

// Calls a hook with positional arguments and drops its result.
Status call_hook(const Strategy& strategy, Hook hook, std::span<PyObject* const> args);
// Calls a hook with one argument, or fails with the error that building the argument gave.
Status call_hook(const Strategy& strategy, Hook hook, Result<py::Ref> argument);

}  // namespace zarn
