/*
 * Keeps the overflow messages in one place, so that every caller reports the same failure in the
 * same words.
 */
#include "helpers/decimal/decimal_errors.hpp"

namespace zarn::decimal_detail {

Error overflow_error() { return Error("Decimal overflow"); }

Error coefficient_overflow_error() {
  return Error("Decimal overflow: the value needs more than 96 bits of coefficient");
}

Error scale_overflow_error() { return Error("Decimal overflow: the value needs more than 28 fractional digits"); }

}  // namespace zarn::decimal_detail
