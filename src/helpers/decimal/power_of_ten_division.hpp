#pragma once

#include <array>
#include <cstdint>

#include "helpers/decimal/uint192.hpp"

namespace zarn::decimal_detail {

// Division by 10^k without a division instruction (tens of cycles each on many processors, and a wide dividend
// needs several): the quotient is estimated by multiplying the dividend by a precomputed reciprocal of 10^k and
// corrected once against the remainder. The four products of the estimate do not depend on one another and the
// check takes one more, so the whole costs about two multiplications in a row.
//
// A 192-bit dividend c whose quotient q is below 2^96, with b the bit length of 10^k, s = b - 2 and t = 99:
// x = floor(c / 2^s) is below 2^98, and the reciprocal m = floor(2^(s+t) / 10^k) below 2^98. The estimate
// floor(x·m / 2^t) is at most q, and above c / 10^k - 2^s / 10^k - x / 2^t - 1 > q - 2, since both fractions are
// at most one half. So it is q or q - 1.
//
// A 128-bit dividend c needs no shift: with n = floor(2^128 / 10^k), the estimate floor(c·n / 2^128) is at most q
// and above c / 10^k - c / 2^128 - 1 > q - 2.
//
// Nor does a 192-bit dividend when k >= 20: with x = floor(c / 2^64) and w = 2^192 / 10^k - d below 2^128, the
// estimate floor(x·w / 2^128) is at most q and above c / 10^k - 2^64 / 10^k - x·d / 2^128 - 1. The first fraction is
// below 0.19. As q < 2^96, x is below 2^32 · 10^k, which for k <= 28 keeps the second below 0.23, and for k = 29
// d is below 0.08 (checked below). So the estimate is q or q - 1.
inline constexpr int kReciprocalBits = 99;

// 10^29 is the largest divisor the rounding needs: the coefficient of a product is below 2^192 < 2^96 · 10^29.
inline constexpr int kMaxDividedDigits = 29;

// 2^192 / 10^20 is below 2^128.
inline constexpr int kMinWideWordDigits = 20;

// Per power of ten, one array per figure, so that every figure of 10^k is at the same offset k · 16 of its array.
struct PowerOfTenDivisors {
  static constexpr std::size_t kCount = kMaxDividedDigits + 1;
  std::array<u128, kCount> power{};              // 10^k
  std::array<u128, kCount> half{};               // 10^k / 2, what rounding compares remainders with
  std::array<u128, kCount> reciprocal{};         // floor(2^(shift + kReciprocalBits) / 10^k)
  std::array<u128, kCount> narrow_reciprocal{};  // floor(2^128 / 10^k)
  std::array<u128, kCount> wide_reciprocal{};    // floor(2^192 / 10^k) from k = kMinWideWordDigits on
  std::array<int, kCount> shift{};               // bit length of 10^k, less 2
};

// 2^exponent / divisor by long division, bit by bit, for a quotient below 2^128; the running remainder stays below
// the divisor.
struct PowerOfTwoDivided {
  u128 quotient, remainder;
};
constexpr PowerOfTwoDivided power_of_two_over(int exponent, u128 divisor) {
  u128 quotient = 0, remainder = 1;
  for (int bit = 0; bit < exponent; ++bit) {
    remainder <<= 1;
    quotient <<= 1;
    if (remainder >= divisor) {
      remainder -= divisor;
      quotient |= 1;
    }
  }
  return {quotient, remainder};
}

inline constexpr auto kPowerOfTenDivisors = [] {
  PowerOfTenDivisors divisors;
  u128 power = 1;
  for (std::size_t k = 1; k < PowerOfTenDivisors::kCount; ++k) {
    power *= 10;
    int bits = 0;
    while ((power >> bits) != 0) ++bits;
    divisors.power[k] = power;
    divisors.half[k] = power / 2;
    divisors.shift[k] = bits - 2;
    divisors.reciprocal[k] = power_of_two_over(bits - 2 + kReciprocalBits, power).quotient;
    divisors.narrow_reciprocal[k] = power_of_two_over(128, power).quotient;
    if (k >= kMinWideWordDigits) divisors.wide_reciprocal[k] = power_of_two_over(192, power).quotient;
  }
  return divisors;
}();

// 2 · 10^18 is the largest such bound below 2^64.
inline constexpr int kMaxWordRemainderDigits = 18;

struct DividedByPowerOfTen {
  u128 quotient;
  u128 remainder;
};

// The correction of an estimate that is the quotient or one less, against the low 128 bits of the dividend: the
// remainder is below 2 · 10^count, so 128 bits of the dividend and of the product are enough.
inline DividedByPowerOfTen correct_quotient(u128 estimate, u128 low, int count) {
  const u128 power = kPowerOfTenDivisors.power[count];
  u128 remainder = low - estimate * power;
  if (remainder >= power) {
    ++estimate;
    remainder -= power;
  }
  return {estimate, remainder};
}

// The upper 128 bits of the 256-bit product of a value and a reciprocal whose middle terms add up to less than 2^128
// (checked below for the reciprocals used).
inline u128 upper_product(u128 value, u128 reciprocal) {
  const auto v0 = static_cast<std::uint64_t>(value), v1 = static_cast<std::uint64_t>(value >> 64);
  const auto r0 = static_cast<std::uint64_t>(reciprocal), r1 = static_cast<std::uint64_t>(reciprocal >> 64);
  const u128 middle = u128{v0} * r1 + ((u128{v0} * r0) >> 64) + u128{v1} * r0;
  return u128{v1} * r1 + (middle >> 64);
}

// Whether the middle terms of any 128-bit value times `reciprocal` add up to less than 2^128: they grow with the
// value, so the largest value decides.
constexpr bool middle_terms_fit(u128 reciprocal) {
  constexpr u128 most = ~std::uint64_t{0};
  const u128 low = static_cast<std::uint64_t>(reciprocal), high = reciprocal >> 64;
  const u128 partial = most * high + ((most * low) >> 64);
  return partial + most * low >= partial;
}

constexpr bool reciprocal_middle_terms_fit() {
  for (std::size_t k = 1; k < PowerOfTenDivisors::kCount; ++k) {
    if (!middle_terms_fit(kPowerOfTenDivisors.narrow_reciprocal[k])) return false;
    if (!middle_terms_fit(kPowerOfTenDivisors.wide_reciprocal[k])) return false;
  }
  return true;
}
static_assert(reciprocal_middle_terms_fit());

// What 2^192 / 10^29 loses to its floor: below 0.08, as the 192-bit estimate needs.
static_assert(power_of_two_over(192, kPowerOfTenDivisors.power[kMaxDividedDigits]).remainder <
              kPowerOfTenDivisors.power[kMaxDividedDigits] / 100 * 8);

// value / 10^count for 1 <= count <= 29, when the quotient is below 2^96.
inline DividedByPowerOfTen divide_by_power_of_ten(const Uint192& value, int count) {
  if (count >= kMinWideWordDigits) {
    return correct_quotient(upper_product(value.low_after_shift(64), kPowerOfTenDivisors.wide_reciprocal[count]),
                            value.low(), count);
  }
  const u128 top = value.low_after_shift(kPowerOfTenDivisors.shift[count]);
  const u128 reciprocal = kPowerOfTenDivisors.reciprocal[count];
  // floor(top · reciprocal / 2^99) from four 64-bit products; both factors are below 2^98.
  const auto t0 = static_cast<std::uint64_t>(top), t1 = static_cast<std::uint64_t>(top >> 64);
  const auto r0 = static_cast<std::uint64_t>(reciprocal), r1 = static_cast<std::uint64_t>(reciprocal >> 64);
  const u128 low_product = u128{t0} * r0;
  const u128 middle = u128{t0} * r1 + u128{t1} * r0 + (low_product >> 64);
  const u128 estimate = ((u128{t1} * r1) << (128 - kReciprocalBits)) + (middle >> (kReciprocalBits - 64));
  return correct_quotient(estimate, value.low(), count);
}

// The same for a dividend of 128 bits: the upper half of its 256-bit product with floor(2^128 / 10^count).
inline DividedByPowerOfTen divide_by_power_of_ten(u128 value, int count) {
  u128 estimate = upper_product(value, kPowerOfTenDivisors.narrow_reciprocal[count]);
  if (count <= kMaxWordRemainderDigits) {
    // The remainder, below 2 · 10^count, is the difference of the low words alone.
    const auto power = static_cast<std::uint64_t>(kPowerOfTenDivisors.power[count]);
    std::uint64_t remainder = static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(estimate) * power;
    if (remainder >= power) {
      ++estimate;
      remainder -= power;
    }
    return {estimate, remainder};
  }
  return correct_quotient(estimate, value, count);
}

}  // namespace zarn::decimal_detail
