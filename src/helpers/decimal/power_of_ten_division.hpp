#pragma once

#include <array>
#include <cstdint>

#include "helpers/decimal/uint192.hpp"

namespace zarn::decimal_detail {

// Division by 10^k without a division instruction (tens of cycles each on many processors, and a wide dividend
// needs several): the quotient is estimated by multiplying the dividend's top bits by a precomputed reciprocal of
// 10^k and corrected once against the remainder. The four products of the estimate do not depend on one another
// and the check takes one more, so the whole costs about two multiplications in a row.
//
// For a dividend c whose quotient q is below 2^96, with b the bit length of 10^k, s = b - 2 and t = 99:
// x = floor(c / 2^s) is below 2^98, and the reciprocal m = floor(2^(s+t) / 10^k) below 2^98. The estimate
// floor(x·m / 2^t) is at most q, and above c / 10^k - 2^s / 10^k - x / 2^t - 1 > q - 2, since both fractions are
// at most one half. So it is q or q - 1.
struct PowerOfTenDivisor {
  u128 power;       // 10^k
  u128 reciprocal;  // floor(2^(shift + kReciprocalBits) / 10^k)
  int shift;        // bit length of 10^k, less 2
};

inline constexpr int kReciprocalBits = 99;

// 10^29 is the largest divisor the rounding needs: the coefficient of a product is below 2^192 < 2^96 · 10^29.
inline constexpr int kMaxDividedDigits = 29;

inline constexpr auto kPowerOfTenDivisors = [] {
  std::array<PowerOfTenDivisor, kMaxDividedDigits + 1> divisors{};
  u128 power = 1;
  for (std::size_t k = 1; k < divisors.size(); ++k) {
    power *= 10;
    int bits = 0;
    while ((power >> bits) != 0) ++bits;
    const int shift = bits - 2;
    // Bit by bit long division of 2^(shift + kReciprocalBits); the running remainder stays below 2^98.
    u128 reciprocal = 0, remainder = 1;
    for (int bit = 0; bit < shift + kReciprocalBits; ++bit) {
      remainder <<= 1;
      reciprocal <<= 1;
      if (remainder >= power) {
        remainder -= power;
        reciprocal |= 1;
      }
    }
    divisors[k] = {power, reciprocal, shift};
  }
  return divisors;
}();

struct DividedByPowerOfTen {
  u128 quotient;
  u128 remainder;
};

// The quotient and remainder of a dividend by 10^count from its bits above the divisor's shift (`top`) and its low
// 128 bits, so that 192-bit and 128-bit dividends share the arithmetic.
inline DividedByPowerOfTen divide_shifted_by_power_of_ten(u128 top, u128 low, int count) {
  const PowerOfTenDivisor& divisor = kPowerOfTenDivisors[count];
  // floor(top · reciprocal / 2^99) from four 64-bit products; both factors are below 2^98.
  const auto t0 = static_cast<std::uint64_t>(top), t1 = static_cast<std::uint64_t>(top >> 64);
  const auto r0 = static_cast<std::uint64_t>(divisor.reciprocal);
  const auto r1 = static_cast<std::uint64_t>(divisor.reciprocal >> 64);
  const u128 low_product = u128{t0} * r0;
  const u128 middle = u128{t0} * r1 + u128{t1} * r0 + (low_product >> 64);
  u128 quotient = ((u128{t1} * r1) << (128 - kReciprocalBits)) + (middle >> (kReciprocalBits - 64));
  // The remainder is below 2 · 10^count, so 128 bits of the dividend and of the product are enough.
  u128 remainder = low - quotient * divisor.power;
  if (remainder >= divisor.power) {
    ++quotient;
    remainder -= divisor.power;
  }
  return {quotient, remainder};
}

// value / 10^count for 1 <= count <= 29, when the quotient is below 2^96.
inline DividedByPowerOfTen divide_by_power_of_ten(const Uint192& value, int count) {
  return divide_shifted_by_power_of_ten(value.low_after_shift(kPowerOfTenDivisors[count].shift), value.low(), count);
}

// The same for a dividend of 128 bits.
inline DividedByPowerOfTen divide_by_power_of_ten(u128 value, int count) {
  return divide_shifted_by_power_of_ten(value >> kPowerOfTenDivisors[count].shift, value, count);
}

}  // namespace zarn::decimal_detail
