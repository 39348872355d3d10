#include "helpers/decimal/uint192.hpp"

namespace zarn::decimal_detail {

Uint192 operator+(const Uint192& a, const Uint192& b) {
  Uint192 sum;
  u128 carry = 0;
  for (std::size_t i = 0; i < sum.limbs_.size(); ++i) {
    const u128 limb = u128{a.limbs_[i]} + b.limbs_[i] + carry;
    sum.limbs_[i] = static_cast<std::uint64_t>(limb);
    carry = limb >> 64;
  }
  return sum;
}

Uint192 operator-(const Uint192& a, const Uint192& b) {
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

std::strong_ordering operator<=>(const Uint192& a, const Uint192& b) {
  for (std::size_t i = a.limbs_.size(); i-- > 0;) {
    if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] <=> b.limbs_[i];
  }
  return std::strong_ordering::equal;
}

}  // namespace zarn::decimal_detail
