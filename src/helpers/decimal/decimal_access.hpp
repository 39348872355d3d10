#pragma once

#include "helpers/decimal/decimal.hpp"

namespace zarn::decimal_detail {

using u128 = Decimal::Coefficient;

// Builds a Decimal from parts the caller has already brought into range (coefficient below 2^96, scale 0..28).
struct DecimalAccess {
  static constexpr Decimal make(bool negative, u128 coefficient, int scale) {
    return Decimal(negative, coefficient, scale);
  }
  // The stored sign, also that of a negative zero: arithmetic whose zero results come out positive anyway may take
  // it without testing for zero.
  static constexpr bool sign_bit(Decimal value) { return value.negative_; }
};

}  // namespace zarn::decimal_detail
