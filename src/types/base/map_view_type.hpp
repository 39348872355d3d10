#pragma once

#include <Python.h>

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "py/args.hpp"
#include "py/function.hpp"
#include "py/view.hpp"
#include "types/base/map_iterable_type.hpp"

namespace zarn {

// A read-only mapping view of a shared map record, described by `Entries` (see MapIterableType). Lookups return
// None for a missing key; a key of the wrong type is a TypeError naming the argument "key". Each operation takes
// the map's read lock for its own lookup or count only.
template <class Entries>
class MapViewType {
 public:
  using Map = typename Entries::Map;

  static Result<py::Ref> make(std::shared_ptr<Map> map) { return py::make_view(lazy_type(), std::move(map)); }

 private:
  static py::LazyType& lazy_type() {
    static py::LazyType type(&type_spec());
    return type;
  }

  static const Map& map_of(PyObject* self) { return *py::record_of<Map>(self); }
  static decltype(auto) entries_of(const Map& map) { return Entries::entries(map); }

  static auto key_of(PyObject* key) { return py::convert_argument("key", key, Entries::key_from_python); }

  static Py_ssize_t length(PyObject* self) {
    const Map& map = map_of(self);
    std::shared_lock lock(map.mutex);
    return static_cast<Py_ssize_t>(entries_of(map).size());
  }

  static int contains(PyObject* self, PyObject* key) {
    auto converted = key_of(key);
    if (!converted.ok()) {
      py::raise(converted.error());
      return -1;
    }
    if (!*converted) return 0;
    const Map& map = map_of(self);
    std::shared_lock lock(map.mutex);
    return entries_of(map).contains(**converted) ? 1 : 0;
  }

  // The stored handle under `key`, copied under the read lock; null when absent.
  template <class Key>
  static auto find_value(const Map& map, const Key& key) {
    std::shared_lock lock(map.mutex);
    const auto* found = entries_of(map).find(key);
    return found ? *found : nullptr;
  }

  static Result<py::Ref> get_item(PyObject* self, PyObject* key) {
    ZARN_TRY(const auto converted, key_of(key));
    if (!converted) return py::none();
    auto value = find_value(map_of(self), *converted);
    if (!value) return py::none();
    return Entries::value_to_python(std::move(value));
  }
  static PyObject* subscript(PyObject* self, PyObject* key) {
    return py::finish_guarded([&] { return get_item(self, key); });
  }

  template <EntryPart Part>
  static Result<py::Ref> iterable(PyObject* self) {
    return MapIterableType<Entries, Part>::make(py::record_of<Map>(self));
  }
  static PyObject* iter(PyObject* self) {
    return py::finish_guarded([&] { return iterable<EntryPart::Key>(self); });
  }

  static PyType_Spec& type_spec() {
    static const std::string name = "builtins." + std::string(Entries::name);
    static PyMethodDef methods[] = {
        ZARN_NOARGS_METHOD("keys", iterable<EntryPart::Key>),
        ZARN_NOARGS_METHOD("values", iterable<EntryPart::Value>),
        ZARN_NOARGS_METHOD("items", iterable<EntryPart::Item>),
        {},
    };
    static PyType_Slot slots[] = {
        ZARN_VIEW_SLOTS(Map),
        {Py_mp_length, reinterpret_cast<void*>(length)},
        {Py_mp_subscript, reinterpret_cast<void*>(subscript)},
        {Py_sq_contains, reinterpret_cast<void*>(contains)},
        {Py_tp_iter, reinterpret_cast<void*>(iter)},
        {Py_tp_methods, methods},
        {0, nullptr},
    };
    static PyType_Spec description{name.c_str(), sizeof(py::View<Map>), 0, py::kTypeFlags, slots};
    return description;
  }
};

}  // namespace zarn
