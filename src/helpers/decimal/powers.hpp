#pragma once

#include <array>

#include "helpers/decimal/decimal_access.hpp"

namespace zarn::decimal_detail {

template <unsigned Base>
constexpr std::array<u128, Decimal::kMaxScale + 1> powers_of() {
  std::array<u128, Decimal::kMaxScale + 1> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * Base;
  return powers;
}

// 10^0 … 10^28 and 5^0 … 5^28; 10^28 is below 2^94, so a coefficient times any entry fits 190 bits.
inline constexpr auto kPowersOfTen = powers_of<10>();
inline constexpr auto kPowersOfFive = powers_of<5>();

// A coefficient (below 2^96) shifted by up to 9 digits stays below 2^126, so such shifts need no wide integer.
inline constexpr int kNarrowShift = 9;

// 10^19 is the largest power of ten below 2^64: the most digits handled per 64-bit step.
inline constexpr int kMaxDigitsPerWord = 19;

}  // namespace zarn::decimal_detail
