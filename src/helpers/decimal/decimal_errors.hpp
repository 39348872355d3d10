#pragma once

#include "helpers/error/error.hpp"

namespace zarn::decimal_detail {

// A result that does not fit even at scale 0.
Error overflow_error();
// Exact values (parsed text, parts) that do not fit and may not be rounded.
Error coefficient_overflow_error();
Error scale_overflow_error();

}  // namespace zarn::decimal_detail
