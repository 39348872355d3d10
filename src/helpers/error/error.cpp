/*
 * Builds immutable error data behind a shared pointer, which copies of an Error share, and renders
 * it as text.
 */
#include "helpers/error/error.hpp"

namespace zarn {

Error::Error(std::string message, std::vector<std::string> causes)
    : data_(std::make_shared<const Data>(Data{std::move(message), std::move(causes), nullptr})) {}

Error Error::python(std::shared_ptr<_object> exception) {
  // Message and causes stay empty, so render() returns an empty string for a captured exception.
  return Error(std::make_shared<const Data>(Data{{}, {}, std::move(exception)}));
}

std::string Error::render() const {
  std::string text = data_->message;
  if (data_->causes.empty()) return text;
  text += "\n\nCaused by:";
  for (const auto& cause : data_->causes) {
    text += "\n    ";
    text += cause;
  }
  return text;
}

}  // namespace zarn
