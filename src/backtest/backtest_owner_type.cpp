/*
 * Defines a garbage-collected Python type that holds shared pointers to an engine and a strategy.
 * Python runs no C++ constructors or destructors on its objects, so new_backtest_owner builds both
 * pointers in place and owner_dealloc destroys them by hand. In between, owner_traverse shows the
 * collector the strategy's hooks and owner_clear releases them.
 */
#include "backtest/backtest_owner_type.hpp"

#include <new>

#include "py/error.hpp"
#include "py/type.hpp"
#include "strategy/strategy_py.hpp"

namespace zarn {
namespace {

struct Owner {
  PyObject_HEAD
  std::shared_ptr<Runtime> engine;
  std::shared_ptr<Strategy> strategy;
};

Owner& owner_of(PyObject* self) { return *reinterpret_cast<Owner*>(self); }

int owner_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(Py_TYPE(self));
  const Owner& owner = owner_of(self);
  return owner.strategy ? visit_hooks(*owner.strategy, visit, arg) : 0;
}

// Breaks a cycle through the strategy: the hooks go, the engine stays for whatever still holds a view.
int owner_clear(PyObject* self) {
  // The local copy keeps the strategy alive while its hooks are released, which can run Python
  // code.
  if (const auto strategy = owner_of(self).strategy) release_hooks(*strategy);
  return 0;
}

void owner_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  // Untracked first, so a collection started by releasing the hooks does not visit a
  // half-destroyed object.
  PyObject_GC_UnTrack(self);
  Owner& owner = owner_of(self);
  owner_clear(self);
  owner.engine.~shared_ptr();
  owner.strategy.~shared_ptr();
  type->tp_free(self);
  // An instance holds a reference to its heap type, given back only after tp_free has used the
  // type.
  Py_DECREF(type);
}

PyType_Slot slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(py::no_constructor)},
    {Py_tp_dealloc, reinterpret_cast<void*>(owner_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(owner_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(owner_clear)},
    {0, nullptr},
};

PyType_Spec type_spec{"builtins.BacktestOwner", sizeof(Owner), 0, py::kTypeFlags | Py_TPFLAGS_HAVE_GC, slots};

py::LazyType& owner_type() {
  static py::LazyType type(&type_spec);
  return type;
}

}  // namespace

Result<py::Ref> new_backtest_owner(std::shared_ptr<Runtime> engine, std::shared_ptr<Strategy> strategy) {
  ZARN_TRY(PyTypeObject* type, owner_type().get());
  PyObject* self = type->tp_alloc(type, 0);
  if (self == nullptr) return py::fetch_error();
  Owner& owner = owner_of(self);
  new (&owner.engine) std::shared_ptr<Runtime>(std::move(engine));
  new (&owner.strategy) std::shared_ptr<Strategy>(std::move(strategy));
  return py::Ref::steal(self);
}

}  // namespace zarn
