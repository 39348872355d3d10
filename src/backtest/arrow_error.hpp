#pragma once

#include <arrow/result.h>
#include <arrow/status.h>

#include "helpers/error/result.hpp"

namespace zarn {

// An Arrow failure as the system's error, with Arrow's own text ("Invalid: ...", "IOError: ...").
inline Error arrow_error(const arrow::Status& status) { return Error(status.ToString()); }

template <class T>
Result<T> arrow_result(arrow::Result<T> result) {
  if (!result.ok()) return arrow_error(result.status());
  return std::move(result).ValueUnsafe();
}

}  // namespace zarn

// ZARN_TRY and ZARN_CHECK for expressions that give an arrow::Result or an arrow::Status.
#define ZARN_ARROW_TRY(lhs, expr) ZARN_ARROW_TRY_IMPL(ZARN_CONCAT(zarn_arrow_result_, __LINE__), lhs, expr)
#define ZARN_ARROW_TRY_IMPL(tmp, lhs, expr)                      \
  auto tmp = (expr);                                             \
  if (!tmp.ok()) return ::zarn::arrow_error(tmp.status());       \
  lhs = std::move(tmp).ValueUnsafe()
#define ZARN_ARROW_CHECK(expr)                                                   \
  do {                                                                           \
    const ::arrow::Status zarn_arrow_status_ = (expr);                           \
    if (!zarn_arrow_status_.ok()) return ::zarn::arrow_error(zarn_arrow_status_); \
  } while (false)
