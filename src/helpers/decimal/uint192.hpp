#pragma once

#include <array>
#include <compare>
#include <cstdint>

#include "helpers/decimal/decimal_access.hpp"

namespace zarn::decimal_detail {

// A 192-bit unsigned integer on the stack, for the intermediates of decimal arithmetic that outgrow 128 bits: the
// product of two 96-bit coefficients and a coefficient aligned to another scale by up to 10^28.
class Uint192 {
 public:
  constexpr Uint192() = default;
  constexpr explicit Uint192(u128 value)
      : limbs_{static_cast<std::uint64_t>(value), static_cast<std::uint64_t>(value >> 64), 0} {}

  // Both factors must be below 2^96 so that the product fits.
  static Uint192 product(u128 a, u128 b);

  friend Uint192 operator+(const Uint192& a, const Uint192& b);
  // Requires a >= b.
  friend Uint192 operator-(const Uint192& a, const Uint192& b);
  friend std::strong_ordering operator<=>(const Uint192& a, const Uint192& b);

  // Divides in place and returns the remainder.
  std::uint64_t divide(std::uint64_t divisor);

  bool below(u128 limit) const { return limbs_[2] == 0 && low() < limit; }
  // The low 128 bits.
  u128 low() const { return (u128{limbs_[1]} << 64) | limbs_[0]; }

 private:
  std::array<std::uint64_t, 3> limbs_{};  // least significant first
};

}  // namespace zarn::decimal_detail
