#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "helpers/error/error.hpp"

namespace zarn {

// A value or an Error. Construction from either is implicit so that `return value;` and `return Error(...);`
// both read naturally.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}
  template <class U = T>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, Error> &&
             !std::is_same_v<std::remove_cvref_t<U>, Result>)
  Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

  const Error& error() const& { return std::get<1>(state_); }
  Error&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

// Success or an Error, for operations without a value.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}
  static Status success() { return {}; }

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const& { return *error_; }
  Error&& error() && { return std::move(*error_); }

 private:
  std::optional<Error> error_;
};

namespace detail {
inline Error take_error(Status&& status) { return std::move(status).error(); }
template <class T>
Error take_error(Result<T>&& result) { return std::move(result).error(); }
}  // namespace detail

}  // namespace zarn

#define ZARN_CONCAT_INNER(a, b) a##b
#define ZARN_CONCAT(a, b) ZARN_CONCAT_INNER(a, b)

// Evaluates a Result-returning expression; on error returns the error from the enclosing function, otherwise
// moves the value into `lhs` (which may be a declaration: `ZARN_TRY(auto x, f());`).
#define ZARN_TRY(lhs, expr) ZARN_TRY_IMPL(ZARN_CONCAT(zarn_result_, __LINE__), lhs, expr)
#define ZARN_TRY_IMPL(tmp, lhs, expr)                          \
  auto tmp = (expr);                                           \
  if (!tmp.ok()) return ::zarn::detail::take_error(std::move(tmp)); \
  lhs = std::move(tmp).value()

// Evaluates a Status- or Result-returning expression and returns its error, if any, from the enclosing function.
#define ZARN_CHECK(expr)                                                                    \
  do {                                                                                      \
    auto zarn_status_ = (expr);                                                             \
    if (!zarn_status_.ok()) return ::zarn::detail::take_error(std::move(zarn_status_));     \
  } while (false)
