#include <algorithm>
#include <array>
#include <cstdint>

#include "helpers/decimal/decimal.hpp"
#include "helpers/decimal/decimal_errors.hpp"
#include "helpers/decimal/powers.hpp"
#include "helpers/decimal/rounding.hpp"
#include "helpers/decimal/trailing_zeros.hpp"

namespace zarn {
namespace {

using decimal_detail::kNarrowShift;
using decimal_detail::kPowersOfTen;
using decimal_detail::round_to_fit;
using decimal_detail::u128;
using decimal_detail::Uint192;

// kLargestBeforeShift[k]: the largest quotient that stays below 2^96 with k zeros appended.
constexpr auto kLargestBeforeShift = [] {
  std::array<u128, kNarrowShift + 1> largest{};
  for (int k = 0; k <= kNarrowShift; ++k) largest[k] = (Decimal::kCoefficientLimit - 1) / kPowersOfTen[k];
  return largest;
}();

struct QuotientRemainder {
  u128 quotient;
  u128 remainder;
};

// 128-bit division is a library call and 64-bit division is slow on many processors; most operands fit 32 bits.
QuotientRemainder divide(u128 dividend, u128 divisor) {
  if ((dividend >> 32) == 0 && (divisor >> 32) == 0) {
    const auto n = static_cast<std::uint32_t>(dividend), d = static_cast<std::uint32_t>(divisor);
    return {n / d, n % d};
  }
  if ((dividend >> 64) == 0 && (divisor >> 64) == 0) {
    const auto n = static_cast<std::uint64_t>(dividend), d = static_cast<std::uint64_t>(divisor);
    return {n / d, n % d};
  }
  const u128 quotient = dividend / divisor;
  return {quotient, dividend - quotient * divisor};
}

// Schoolbook division producing up to nine decimal digits per step: the exact quotient of the operands is
// (quotient + remainder / divisor) / 10^scale. The remainder is below the divisor, hence below 2^96, so shifting
// it by nine digits stays within 128 bits.
struct LongDivision {
  u128 quotient;
  u128 remainder;
  u128 divisor;
  int scale;

  // Appends `count` (1..9) digits; false, with nothing changed, when the quotient would reach 2^96.
  bool extend(int count) {
    const auto [digits, rest] = divide(remainder * kPowersOfTen[count], divisor);
    const u128 next = quotient * kPowersOfTen[count] + digits;
    if (next >= Decimal::kCoefficientLimit) return false;
    quotient = next;
    remainder = rest;
    scale += count;
    return true;
  }

  // The most digits (up to nine) that can follow the quotient without its leading part alone reaching 2^96. One
  // digit fewer always fits, whatever the digits are.
  int room() const {
    int digits = kNarrowShift;
    while (digits > 0 && quotient > kLargestBeforeShift[digits]) --digits;
    return digits;
  }

  // Drops the zeros that the last step appended to an exact quotient, down to `min_scale`.
  void trim_trailing_zeros(int min_scale) {
    if ((quotient >> 64) == 0) {
      auto narrow = static_cast<std::uint64_t>(quotient);
      decimal_detail::trim_trailing_zeros(narrow, scale, min_scale);
      quotient = narrow;
      return;
    }
    while (scale > min_scale && quotient % 10 == 0) {
      quotient /= 10;
      --scale;
    }
  }
};

}  // namespace

Result<Decimal> div(Decimal a, Decimal b) {
  if (b.is_zero()) return Error("Division by zero");
  const bool negative = a.is_negative() != b.is_negative();
  const auto [quotient, remainder] = divide(a.coefficient(), b.coefficient());
  LongDivision division{quotient, remainder, b.coefficient(), a.scale() - b.scale()};

  // Below scale 0 the digits down to the units belong to the quotient whatever they are.
  while (division.scale < 0) {
    if (!division.extend(std::min(kNarrowShift, -division.scale))) return decimal_detail::overflow_error();
  }
  const int start_scale = division.scale;

  // Further digits until the quotient is exact or one more digit would pass scale 28 or 96 bits.
  while (division.remainder != 0 && division.scale < Decimal::kMaxScale) {
    int count = std::min(division.room(), Decimal::kMaxScale - division.scale);
    while (count > 0 && !division.extend(count)) --count;
    if (count == 0) break;
  }
  if (division.remainder == 0) {
    division.trim_trailing_zeros(start_scale);
    return round_to_fit(negative, division.quotient, division.scale);
  }

  // Out of room: one more digit plus whether anything follows it is all that rounding needs.
  const auto [digit, rest] = divide(division.remainder * 10, division.divisor);
  return round_to_fit(negative, Uint192(division.quotient * 10 + digit), division.scale + 1, rest != 0);
}

}  // namespace zarn
