#include "py/buffer.hpp"

#include <string>

#include "py/args.hpp"
#include "py/convert.hpp"
#include "py/error.hpp"

namespace zarn::py {

Result<Buffer> Buffer::of(std::string_view name, PyObject* object) {
  Buffer buffer;
  if (PyObject_GetBuffer(object, &buffer.view_, PyBUF_SIMPLE) < 0) {
    PyErr_Clear();
    return argument_error(name, type_error("a bytes-like object is needed, not '" + type_name(object) + "'"));
  }
  buffer.held_ = true;
  return buffer;
}

}  // namespace zarn::py
