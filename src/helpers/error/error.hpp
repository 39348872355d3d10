#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

// CPython's object type, kept opaque below the binding layer so that helpers and domain code can carry a
// captured Python exception without including Python.h.
struct _object;

namespace zarn {

// The system's error value: a message with optional causes, or a Python exception captured at the point where
// Python code failed. Cheap to copy (one shared pointer) so that Result<T> stays small on hot paths.
class Error {
 public:
  explicit Error(std::string message, std::vector<std::string> causes = {});

  // Takes ownership of a captured exception; the deleter releases the Python reference (binding layer).
  static Error python(std::shared_ptr<_object> exception);

  const std::string& message() const { return data_->message; }
  const std::vector<std::string>& causes() const { return data_->causes; }
  const std::shared_ptr<_object>& python_exception() const { return data_->exception; }

  // The message, then a blank line, "Caused by:" and one cause per line indented by four spaces.
  std::string render() const;

 private:
  struct Data {
    std::string message;
    std::vector<std::string> causes;
    std::shared_ptr<_object> exception;
  };
  explicit Error(std::shared_ptr<const Data> data) : data_(std::move(data)) {}
  std::shared_ptr<const Data> data_;
};

}  // namespace zarn
