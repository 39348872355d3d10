#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace zarn::decimal_detail {

// 5^k for k ≤ 19 as the two numbers that replace division by it: its inverse modulo 2^64 (exact division is
// multiplication by the inverse) and the largest quotient (x is a multiple of 5^k exactly when x times the inverse,
// modulo 2^64, does not exceed it).
struct InversePowerOfFive {
  std::uint64_t inverse;
  std::uint64_t max_quotient;
};

inline constexpr int kMaxTrailingZeros = 19;  // 10^20 is above 2^64

inline constexpr auto kInversePowersOfFive = [] {
  std::array<InversePowerOfFive, kMaxTrailingZeros + 1> powers{};
  std::uint64_t power = 1;
  for (auto& entry : powers) {
    std::uint64_t inverse = power;  // correct to 3 bits for odd numbers; each Newton step doubles that
    for (int step = 0; step < 5; ++step) inverse *= 2 - power * inverse;
    entry = {inverse, UINT64_MAX / power};
    power *= 5;
  }
  return powers;
}();

// Removes trailing zero digits of a non-zero coefficient while the scale is above `min_scale`. 10^k divides the
// coefficient when 2^k does, a count of trailing zero bits, and 5^k does, one multiplication; so the work does not
// grow with the number of zeros.
constexpr void trim_trailing_zeros(std::uint64_t& coefficient, int& scale, int min_scale) {
  int zeros = std::min({std::countr_zero(coefficient), scale - min_scale, kMaxTrailingZeros});
  while (zeros > 0 && coefficient * kInversePowersOfFive[zeros].inverse > kInversePowersOfFive[zeros].max_quotient) {
    --zeros;
  }
  if (zeros <= 0) return;
  coefficient = (coefficient >> zeros) * kInversePowersOfFive[zeros].inverse;
  scale -= zeros;
}

}  // namespace zarn::decimal_detail
