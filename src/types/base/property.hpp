#pragma once

#include <Python.h>

#include "py/view.hpp"
#include "types/base/record.hpp"
#include "types/base/to_python.hpp"

namespace zarn {

// A read-only property of a view: copies the field under the record's read lock, converts after releasing it.
template <class Record, auto Field>
Result<py::Ref> field_property(PyObject* self) {
  return to_python(read_field(*py::record_of<Record>(self), Field));
}

#define ZARN_FIELD_PROPERTY(Record, field) ZARN_GETTER(#field, (::zarn::field_property<Record, &Record::field>))

}  // namespace zarn
