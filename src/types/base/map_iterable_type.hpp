#pragma once

#include <Python.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "py/error.hpp"
#include "py/type.hpp"
#include "types/base/to_python.hpp"

namespace zarn {

// What an iterable over a map yields for each entry.
enum class EntryPart { Key, Value, Item };

// The iterables of a shared map record, described by `Entries`:
//   using Map                      the record: a `mutex` and an OrderedMap
//   static constexpr name          the Python name of the map view ("OrderMap")
//   entries(const Map&)            the OrderedMap, or a view with its size, contains, find and at
//   key_from_python(PyObject*)     -> Result<std::optional<Key>>, nothing for a key no entry can have
//   value_to_python(Value)         -> Result<py::Ref>
// An iterable holds the live map and a position counter, and reads the map afresh at every step: entries appended
// while it runs are yielded once the counter reaches them, and the counter advances even past the end.
template <class Entries, EntryPart Part>
class MapIterableType {
 public:
  using Map = typename Entries::Map;

  static Result<py::Ref> make(std::shared_ptr<Map> map) {
    ZARN_TRY(PyTypeObject* type, lazy_type().get());
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return py::fetch_error();
    Object* object = reinterpret_cast<Object*>(self);
    new (&object->map) std::shared_ptr<Map>(std::move(map));
    new (&object->position) std::atomic<size_t>(0);
    return py::Ref::steal(self);
  }

 private:
  static py::LazyType& lazy_type() {
    static py::LazyType type(&type_spec());
    return type;
  }

  struct Object {
    PyObject_HEAD
    std::shared_ptr<Map> map;
    std::atomic<size_t> position;
  };

  using Entry = typename std::remove_cvref_t<decltype(Entries::entries(std::declval<const Map&>()))>::Entry;

  // Only the part to be yielded is copied under the lock.
  static auto copy_part(const Entry& entry) {
    if constexpr (Part == EntryPart::Key) {
      return entry.first;
    } else if constexpr (Part == EntryPart::Value) {
      return entry.second;
    } else {
      return entry;
    }
  }
  using Copied = decltype(copy_part(std::declval<const Entry&>()));

  static std::optional<Copied> copy_at(const Map& map, size_t position) {
    std::shared_lock lock(map.mutex);
    const auto& entries = Entries::entries(map);
    if (position >= entries.size()) return std::nullopt;
    return copy_part(entries.at(position));
  }

  static Result<py::Ref> convert(Copied copied) {
    if constexpr (Part == EntryPart::Key) {
      return to_python(copied);
    } else if constexpr (Part == EntryPart::Value) {
      return Entries::value_to_python(std::move(copied));
    } else {
      ZARN_TRY(py::Ref key, to_python(copied.first));
      ZARN_TRY(py::Ref value, Entries::value_to_python(std::move(copied.second)));
      return py::check(PyTuple_Pack(2, key.get(), value.get()));
    }
  }

  // Exhaustion is a null result without an exception set, which the interpreter reads as StopIteration.
  static PyObject* next(PyObject* self) {
    Object* object = reinterpret_cast<Object*>(self);
    std::optional<Copied> copied = copy_at(*object->map, object->position.fetch_add(1));
    if (!copied) return nullptr;
    return py::finish_guarded([&] { return convert(std::move(*copied)); });
  }

  static void dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    Object* object = reinterpret_cast<Object*>(self);
    object->map.~shared_ptr();
    object->position.~atomic();
    type->tp_free(self);
    Py_DECREF(type);  // instances of heap types own a reference to their type
  }

  static constexpr std::string_view part_name() {
    if constexpr (Part == EntryPart::Key) {
      return "KeysIterable";
    } else if constexpr (Part == EntryPart::Value) {
      return "ValuesIterable";
    } else {
      return "ItemsIterable";
    }
  }

  static PyType_Spec& type_spec() {
    static const std::string name = "builtins." + std::string(Entries::name) + std::string(part_name());
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(py::no_constructor)},
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
        {Py_tp_iter, reinterpret_cast<void*>(PyObject_SelfIter)},
        {Py_tp_iternext, reinterpret_cast<void*>(next)},
        {0, nullptr},
    };
    static PyType_Spec description{name.c_str(), sizeof(Object), 0, py::kTypeFlags, slots};
    return description;
  }
};

}  // namespace zarn
