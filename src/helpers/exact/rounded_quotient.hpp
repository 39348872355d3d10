#pragma once

#include <cstdint>

namespace zarn {

using u128 = unsigned __int128;

// The widest magnitude rounded_quotient takes: below 2^127, so that a remainder doubled still fits 128 bits.
constexpr int kQuotientBits = 127;

// numerator / denominator as the nearest double, ties to even, the sign given apart: what Python's true division
// of two integers gives, for the magnitudes of exact figures at one scale (and quotients of them). Both magnitudes
// must be below 2^kQuotientBits and the denominator above 0.
double rounded_quotient(u128 numerator, u128 denominator, bool negative);

}  // namespace zarn
