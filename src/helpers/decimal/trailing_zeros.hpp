#pragma once

#include <cstdint>

#include "helpers/decimal/powers.hpp"

namespace zarn::decimal_detail {

// Removes `Digits` zeros at once when there are that many and the scale allows; the constant divisor compiles to
// a multiplication.
template <int Digits>
constexpr void trim_zeros_step(std::uint64_t& coefficient, int& scale, int min_scale) {
  constexpr auto power = static_cast<std::uint64_t>(kPowersOfTen[Digits]);
  if (scale - min_scale >= Digits && coefficient % power == 0) {
    coefficient /= power;
    scale -= Digits;
  }
}

// Removes trailing zero digits of a non-zero coefficient while the scale is above `min_scale`. A 64-bit value has
// at most 19 of them, so one step each of 16, 8, 4, 2 and 1 digits covers every count.
constexpr void trim_trailing_zeros(std::uint64_t& coefficient, int& scale, int min_scale) {
  trim_zeros_step<16>(coefficient, scale, min_scale);
  trim_zeros_step<8>(coefficient, scale, min_scale);
  trim_zeros_step<4>(coefficient, scale, min_scale);
  trim_zeros_step<2>(coefficient, scale, min_scale);
  trim_zeros_step<1>(coefficient, scale, min_scale);
}

}  // namespace zarn::decimal_detail
