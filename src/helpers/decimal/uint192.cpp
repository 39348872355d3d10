#include "helpers/decimal/uint192.hpp"

namespace zarn::decimal_detail {

Uint192 Uint192::product(u128 a, u128 b) {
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
