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

  // The low 128 bits.
  u128 low() const { return (u128{limbs_[1]} << 64) | limbs_[0]; }
  // The low 128 bits of the value shifted right by `shift` bits, 0 <= shift < 128.
  u128 low_after_shift(int shift) const {
    const u128 high = (u128{limbs_[2]} << 64) | limbs_[1];
    if (shift >= 64) return high >> (shift - 64);
    return shift == 0 ? low() : (low() >> shift) | (high << (64 - shift));
  }

 private:
  std::array<std::uint64_t, 3> limbs_{};  // least significant first
};

}  // namespace zarn::decimal_detail
