#pragma once

#include <Python.h>

#include <span>
#include <string_view>
#include <vector>

#include "helpers/error/result.hpp"
#include "py/error.hpp"

namespace zarn::py {

// The bytes of an object with the buffer protocol (bytes, memoryview, pyarrow.Buffer), held for the life of this
// value. Reading them needs the interpreter lock no more than any other C++ memory does.
class Buffer {
 public:
  static Result<Buffer> of(std::string_view name, PyObject* object);
  Buffer(Buffer&& other) noexcept : view_(other.view_), held_(other.held_) { other.held_ = false; }
  Buffer& operator=(Buffer&&) = delete;
  Buffer(const Buffer&) = delete;
  ~Buffer() {
    if (held_) PyBuffer_Release(&view_);
  }

  std::span<const char> bytes() const {
    return {static_cast<const char*>(view_.buf), static_cast<size_t>(view_.len)};
  }

 private:
  Buffer() = default;
  Py_buffer view_{};
  bool held_ = false;
};

// A new bytes object holding a copy of the memory of `values`.
template <class T>
Result<Ref> bytes_of(const std::vector<T>& values) {
  return check(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(values.data()),
                                         static_cast<Py_ssize_t>(values.size() * sizeof(T))));
}

}  // namespace zarn::py
