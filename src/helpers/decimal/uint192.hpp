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

  // Both factors must be below 2^96 so that the product fits. This and the sum and difference are inline: each is
  // a few instructions, and a call would return the result through memory.
  static Uint192 product(u128 a, u128 b);

  friend Uint192 operator+(const Uint192& a, const Uint192& b);
  // Requires a >= b.
  friend Uint192 operator-(const Uint192& a, const Uint192& b);
  friend std::strong_ordering operator<=>(const Uint192& a, const Uint192& b);

  bool fits_128_bits() const { return limbs_[2] == 0; }
  // The low 128 bits.
  u128 low() const { return (u128{limbs_[1]} << 64) | limbs_[0]; }
  // The low 128 bits of the value shifted right by `shift` bits, 0 <= shift < 128. In 64-bit steps: a 128-bit shift
  // by a variable amount compiles to a sequence that tests for a whole-limb shift.
  u128 low_after_shift(int shift) const {
    const bool whole_limb = shift >= 64;
    const int bits = shift & 63;
    const std::uint64_t low = whole_limb ? limbs_[1] : limbs_[0];
    const std::uint64_t middle = whole_limb ? limbs_[2] : limbs_[1];
    const std::uint64_t high = whole_limb ? 0 : limbs_[2];
    // x << 1 << (63 - bits) is x << (64 - bits), defined also for bits = 0.
    const std::uint64_t result_low = (low >> bits) | ((middle << 1) << (63 - bits));
    const std::uint64_t result_high = (middle >> bits) | ((high << 1) << (63 - bits));
    return (u128{result_high} << 64) | result_low;
  }

 private:
  std::array<std::uint64_t, 3> limbs_{};  // least significant first
};

inline Uint192 Uint192::product(u128 a, u128 b) {
  const auto a0 = static_cast<std::uint64_t>(a), a1 = static_cast<std::uint64_t>(a >> 64);
  const auto b0 = static_cast<std::uint64_t>(b), b1 = static_cast<std::uint64_t>(b >> 64);
  // a1 and b1 are below 2^32, so the cross terms are below 2^96 and their sum below 2^97.
  const u128 low = u128{a0} * b0;
  const u128 cross = u128{a0} * b1 + u128{a1} * b0 + (low >> 64);
  Uint192 result;
  result.limbs_[0] = static_cast<std::uint64_t>(low);
  result.limbs_[1] = static_cast<std::uint64_t>(cross);
  result.limbs_[2] = static_cast<std::uint64_t>(cross >> 64) + a1 * b1;
  return result;
}

inline Uint192 operator+(const Uint192& a, const Uint192& b) {
  Uint192 sum;
  u128 carry = 0;
  for (std::size_t i = 0; i < sum.limbs_.size(); ++i) {
    const u128 limb = u128{a.limbs_[i]} + b.limbs_[i] + carry;
    sum.limbs_[i] = static_cast<std::uint64_t>(limb);
    carry = limb >> 64;
  }
  return sum;
}

inline Uint192 operator-(const Uint192& a, const Uint192& b) {
  Uint192 difference;
  std::uint64_t borrow = 0;
  for (std::size_t i = 0; i < difference.limbs_.size(); ++i) {
    const std::uint64_t subtrahend = b.limbs_[i] + borrow;
    const bool wrapped = subtrahend < borrow;  // b's limb was all ones and a borrow came in
    difference.limbs_[i] = a.limbs_[i] - subtrahend;
    borrow = (wrapped || a.limbs_[i] < subtrahend) ? 1 : 0;
  }
  return difference;
}

}  // namespace zarn::decimal_detail
