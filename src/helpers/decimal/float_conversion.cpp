#include <algorithm>
#include <bit>
#include <cstdint>

#include "helpers/decimal/decimal.hpp"
#include "helpers/decimal/decimal_errors.hpp"
#include "helpers/decimal/powers.hpp"
#include "helpers/decimal/trailing_zeros.hpp"

// A float carries about 16 significant decimal digits; its exact binary value usually has many more (0.1 is
// 0.1000000000000000055511151231257827...). The conversion keeps the digits the float means and drops the rest with
// a single rounding, half up, of the exact value: rounding digit by digit would let a run of dropped digits carry
// into the kept ones (4350.529 would become 4350.529000000001).
//
// With the float equal to m / 2^k (m odd, k > 0) its exact decimal expansion has exactly k fractional digits, and
// keeping s of them means rounding m · 5^s / 2^(k − s). Since s ≤ 28 and m < 2^53, m · 5^s stays below 2^119: the
// exact value is never expanded, and the work is the same for every float.

namespace zarn {
namespace {

using decimal_detail::DecimalAccess;
using decimal_detail::kPowersOfFive;
using decimal_detail::u128;

// Coefficients at or above this (with a fractional part left) have more digits than the float carries.
constexpr std::uint64_t kSignificandLimit = std::uint64_t{1} << 52;

constexpr int kMantissaBits = 52;
constexpr int kExponentBias = 1075;  // exponent of the float's integer significand

// A finite non-zero float as odd × 2^exponent.
struct BinaryValue {
  std::uint64_t odd;
  int exponent;
};

BinaryValue binary_value(std::uint64_t bits) {
  const auto biased = static_cast<int>((bits >> kMantissaBits) & 0x7ff);
  const std::uint64_t fraction = bits & (kSignificandLimit - 1);
  // Subnormals have no implicit leading bit and the exponent of the smallest normal.
  const std::uint64_t significand = biased == 0 ? fraction : fraction | kSignificandLimit;
  const int exponent = (biased == 0 ? 1 : biased) - kExponentBias;
  const int zeros = std::countr_zero(significand);
  return {significand >> zeros, exponent + zeros};
}

// m / 2^k · 10^s rounded half up, for s ≤ min(k, 28).
std::uint64_t scaled_rounded(const BinaryValue& value, int fraction_bits, int scale) {
  const u128 numerator = u128{value.odd} * kPowersOfFive[scale];
  const int shift = fraction_bits - scale;
  if (shift == 0) return static_cast<std::uint64_t>(numerator);
  if (shift > 119) return 0;  // the value is below one half
  return static_cast<std::uint64_t>((numerator >> shift) + ((numerator >> (shift - 1)) & 1));
}

// Whether m / 2^k · 10^s < 2^52, i.e. m · 5^s < 2^(52 + k − s).
bool scaled_below_limit(const BinaryValue& value, int fraction_bits, int scale) {
  const int limit_bits = kMantissaBits + fraction_bits - scale;
  return limit_bits >= 128 || u128{value.odd} * kPowersOfFive[scale] < (u128{1} << limit_bits);
}

// The most fractional digits (at most k and 28) that keep the coefficient below 2^52 before rounding.
int kept_fraction_digits(const BinaryValue& value, int fraction_bits) {
  const int max_scale = std::min(fraction_bits, Decimal::kMaxScale);
  // The value is below 2^(magnitude + 1); 10^s ≤ 2^(51 − magnitude) then keeps it below 2^52, and 78913 / 2^18
  // is log10(2) from below. The loops correct the estimate.
  const int magnitude = std::bit_width(value.odd) - 1 - fraction_bits;
  int scale = std::clamp(((kMantissaBits - 1 - magnitude) * 78913) >> 18, 0, max_scale);
  while (scale < max_scale && scaled_below_limit(value, fraction_bits, scale + 1)) ++scale;
  while (scale > 0 && !scaled_below_limit(value, fraction_bits, scale)) --scale;
  return scale;
}

}  // namespace

Result<Decimal> Decimal::from_double(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  if (((bits >> kMantissaBits) & 0x7ff) == 0x7ff) {
    return Error("Decimal overflow: cannot convert NaN or infinity");
  }
  if ((bits << 1) == 0) return DecimalAccess::make(negative, 0, 0);

  const BinaryValue binary = binary_value(bits);
  if (binary.exponent >= 0) {
    // A whole number, kept exactly.
    if (std::bit_width(binary.odd) + binary.exponent > 96) return decimal_detail::overflow_error();
    return DecimalAccess::make(negative, u128{binary.odd} << binary.exponent, 0);
  }

  const int fraction_bits = -binary.exponent;
  int scale = kept_fraction_digits(binary, fraction_bits);
  std::uint64_t coefficient = scaled_rounded(binary, fraction_bits, scale);
  // A carry up to 2^52 leaves one digit too many; drop it, rounding the exact value again.
  if (coefficient >= kSignificandLimit && scale > 0) coefficient = scaled_rounded(binary, fraction_bits, --scale);
  // A value too small for 28 places is plain zero.
  if (coefficient == 0) return Decimal();
  decimal_detail::trim_trailing_zeros(coefficient, scale, 0);
  return DecimalAccess::make(negative, coefficient, scale);
}

}  // namespace zarn
