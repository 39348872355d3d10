#include "helpers/exact/rounded_quotient.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

// With the quotient n / d scaled by 2^k into [2^62, 2^64), its integer part q and a sticky bit for a remainder
// left over carry the 53 bits of a double, the rounding bit and everything below it: converting q (sticky bit
// ORed into bit 0, nine or more places below the rounding bit) to double rounds once, to nearest with ties to
// even, and the scaling back by 2^-k is exact for every quotient of two magnitudes below 2^127.

namespace zarn {
namespace {

int bit_length(u128 value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  const auto low = static_cast<std::uint64_t>(value);
  return high ? 128 - std::countl_zero(high) : 64 - std::countl_zero(low);
}

int trailing_zero_bits(u128 value) {
  const auto low = static_cast<std::uint64_t>(value);
  return low ? std::countr_zero(low) : 64 + std::countr_zero(static_cast<std::uint64_t>(value >> 64));
}

}  // namespace

double rounded_quotient(u128 numerator, u128 denominator, bool negative) {
  if (numerator == 0) return 0.0;
  // The denominator's factors of two come back in the final scaling, exactly: 10^s divides as 5^s, whose fewer
  // bits leave the long division more bits a step.
  const int twos = trailing_zero_bits(denominator);
  denominator >>= twos;
  const int divisor_bits = bit_length(denominator);
  const int shift = 63 + divisor_bits - bit_length(numerator);  // the k of n · 2^k / d
  u128 quotient;
  bool sticky;
  if (shift <= 0) {
    // floor(n / (d · 2^j)) is floor(floor(n / 2^j) / d); the bits shifted out count as a remainder.
    const int dropped = -shift;
    const u128 high = dropped ? numerator >> dropped : numerator;
    const bool lost = dropped && (numerator & ((u128{1} << dropped) - 1)) != 0;
    quotient = high / denominator;
    sticky = lost || high % denominator != 0;
  } else {
    // Long division of n · 2^k by d, as many bits a step as the remainder (below d) can take without overflow.
    quotient = numerator / denominator;
    u128 remainder = numerator % denominator;
    const int step = 128 - divisor_bits;
    for (int left = shift; left > 0;) {
      const int bits = std::min(left, step);
      remainder <<= bits;
      quotient = (quotient << bits) + remainder / denominator;
      remainder %= denominator;
      left -= bits;
    }
    sticky = remainder != 0;
  }
  const double magnitude =
      std::ldexp(static_cast<double>(static_cast<std::uint64_t>(quotient) | sticky), -shift - twos);
  return negative ? -magnitude : magnitude;
}

}  // namespace zarn
