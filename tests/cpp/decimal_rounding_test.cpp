// The rounding step of decimal arithmetic checked against a reference that rounds the way it was first written: one
// digit dropped per turn, re-rounding from the exact value when the carry passes 96 bits. The reference runs on an
// integer of its own (32-bit limbs, schoolbook), so nothing it computes comes from the code under test; results
// must agree to the digit, the scale, the sign and the error.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <utility>

#include "helpers/decimal/decimal.hpp"
#include "helpers/decimal/power_of_ten_division.hpp"
#include "helpers/decimal/rounding.hpp"
#include "helpers/decimal/uint192.hpp"

namespace zarn {
namespace {

using decimal_detail::divide_by_power_of_ten;
using decimal_detail::round_product_to_fit;
using decimal_detail::round_to_fit;
using decimal_detail::u128;
using decimal_detail::Uint192;

constexpr u128 kLimit = Decimal::kCoefficientLimit;

// ---------------------------------------------------------------------------------------------------------------
// Test oracle.

// An unsigned integer of up to 256 bits in 32-bit limbs, least significant first: slow and obvious.
struct Wide {
  std::array<std::uint32_t, 8> limbs{};

  static Wide of(u128 value) {
    Wide wide;
    for (std::size_t i = 0; i < 4; ++i) wide.limbs[i] = static_cast<std::uint32_t>(value >> (32 * i));
    return wide;
  }

  // Limbs [first, first + 4) as one number.
  u128 window(std::size_t first) const {
    u128 value = 0;
    for (std::size_t i = 4; i-- > 0;) value = (value << 32) | limbs[first + i];
    return value;
  }

  bool fits_192_bits() const { return limbs[6] == 0 && limbs[7] == 0; }
  bool below(u128 limit) const { return window(4) == 0 && window(0) < limit; }
  bool below_2_to_128() const { return window(4) == 0; }
  u128 low() const { return window(0); }

  // Divides in place and returns the remainder.
  std::uint32_t divide(std::uint32_t divisor) {
    std::uint64_t remainder = 0;
    for (std::size_t i = limbs.size(); i-- > 0;) {
      const std::uint64_t part = (remainder << 32) | limbs[i];
      limbs[i] = static_cast<std::uint32_t>(part / divisor);
      remainder = part % divisor;
    }
    return static_cast<std::uint32_t>(remainder);
  }

  // The same value for the code under test: (value / 2^96) · 2^95 twice, plus the low 96 bits.
  Uint192 to_uint192() const {
    const u128 high = (window(0) >> 96) | (window(4) << 32);
    const Uint192 half = Uint192::product(high, u128{1} << 95);
    return half + half + Uint192(window(0) % kLimit);
  }

  friend Wide operator*(const Wide& a, const Wide& b) {
    Wide product;
    for (std::size_t i = 0; i < a.limbs.size(); ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; i + j < product.limbs.size(); ++j) {
        const std::uint64_t part = std::uint64_t{a.limbs[i]} * b.limbs[j] + product.limbs[i + j] + carry;
        product.limbs[i + j] = static_cast<std::uint32_t>(part);
        carry = part >> 32;
      }
    }
    return product;
  }

  friend Wide operator+(const Wide& a, const Wide& b) {
    Wide sum;
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < sum.limbs.size(); ++i) {
      const std::uint64_t part = std::uint64_t{a.limbs[i]} + b.limbs[i] + carry;
      sum.limbs[i] = static_cast<std::uint32_t>(part);
      carry = part >> 32;
    }
    return sum;
  }

  // Requires a >= b.
  friend Wide operator-(const Wide& a, const Wide& b) {
    Wide difference;
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < difference.limbs.size(); ++i) {
      std::int64_t part = std::int64_t{a.limbs[i]} - b.limbs[i] - borrow;
      borrow = part < 0 ? 1 : 0;
      if (part < 0) part += std::int64_t{1} << 32;
      difference.limbs[i] = static_cast<std::uint32_t>(part);
    }
    return difference;
  }

  friend bool operator<(const Wide& a, const Wide& b) {
    for (std::size_t i = a.limbs.size(); i-- > 0;) {
      if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i];
    }
    return false;
  }
};

std::string digits(Wide value) {
  std::string text;
  do {
    text.insert(text.begin(), static_cast<char>('0' + value.divide(10)));
  } while (Wide{} < value);
  return text;
}

Wide power_of_ten(int exponent) {
  Wide power = Wide::of(1);
  for (int i = 0; i < exponent; ++i) power = power * Wide::of(10);
  return power;
}

// A value with trailing digits removed: what is kept, the first removed digit and whether anything below that digit
// was non-zero.
struct ReferenceTruncated {
  Wide kept;
  unsigned digit = 0;
  bool rest = false;

  void drop(int count) {
    if (count == 0) return;
    rest = rest || digit != 0;
    for (int left = count - 1; left > 0;) {
      const int chunk = std::min(left, 9);  // 10^9 is the largest power of ten below 2^32
      std::uint32_t divisor = 1;
      for (int i = 0; i < chunk; ++i) divisor *= 10;
      rest = kept.divide(divisor) != 0 || rest;
      left -= chunk;
    }
    digit = kept.divide(10);
  }

  bool rounds_up() const {
    if (digit != 5) return digit > 5;
    return rest || (kept.low() & 1) != 0;
  }
};

// A result as one comparable string: the value's text ("-0.00" keeps the sign of zero), or "error: " and the
// message.
std::string outcome(const Result<Decimal>& result) {
  return result.ok() ? result->to_string() : "error: " + result.error().message();
}

const std::string kOverflow = "error: Decimal overflow";

// Rounding to nearest, ties to even, dropping the fewest digits that bring the scale to 28 and the coefficient
// below 2^96; when the rounded coefficient reaches 2^96, one more digit goes, rounded again from the exact value.
std::string reference_round(bool negative, const Wide& coefficient, int scale, bool inexact) {
  int dropped = std::max({scale - Decimal::kMaxScale, inexact ? 1 : 0, 0});
  if (dropped > scale) return kOverflow;
  ReferenceTruncated value{coefficient, 0, inexact};
  value.drop(dropped);
  while (!value.kept.below(kLimit)) {
    if (dropped == scale) return kOverflow;
    value.drop(1);
    ++dropped;
  }
  for (;;) {
    const u128 rounded = value.kept.low() + (value.rounds_up() ? 1 : 0);
    if (rounded < kLimit) return outcome(Decimal::from_parts(negative && rounded != 0, rounded, scale - dropped));
    if (dropped == scale) return kOverflow;
    value.drop(1);
    ++dropped;
  }
}

// Exact sum at the larger scale, the sign following the larger magnitude, then rounded.
std::string reference_add(Decimal a, Decimal b) {
  const int scale = std::max(a.scale(), b.scale());
  const Wide x = Wide::of(a.coefficient()) * power_of_ten(scale - a.scale());
  const Wide y = Wide::of(b.coefficient()) * power_of_ten(scale - b.scale());
  if (a.is_negative() == b.is_negative()) return reference_round(a.is_negative(), x + y, scale, false);
  if (x < y) return reference_round(b.is_negative(), y - x, scale, false);
  return reference_round(a.is_negative(), x - y, scale, false);
}

std::string reference_mul(Decimal a, Decimal b) {
  return reference_round(a.is_negative() != b.is_negative(), Wide::of(a.coefficient()) * Wide::of(b.coefficient()),
                         a.scale() + b.scale(), false);
}

// ---------------------------------------------------------------------------------------------------------------
// Inputs.

// Random figures weighted towards the boundaries: coefficients next to 2^96, powers of ten, digits that end in a
// tie or next to one, and the extreme scales. A fixed seed keeps every run the same.
class Inputs {
 public:
  std::uint64_t bits() { return engine_(); }
  int below(int count) { return static_cast<int>(engine_() % static_cast<std::uint64_t>(count)); }
  bool coin() { return (engine_() & 1) != 0; }

  // Uniform below 2^count, count ≤ 128.
  u128 random_bits(int count) {
    const u128 value = (u128{bits()} << 64) | bits();
    return count == 0 ? 0 : value >> (128 - count);
  }

  u128 coefficient() {
    switch (below(6)) {
      case 0:
        return 0;
      case 1:
        return static_cast<u128>(below(1000));
      case 2:
        return kLimit - 1 - static_cast<u128>(below(1000));
      case 3:
        return clamp(power(below(29)) + static_cast<u128>(below(3)) - 1);
      case 4: {
        // m·10^k + 5·10^(k-1) and its neighbours: dropping k digits meets an exact half.
        const int k = 1 + below(28);
        return clamp(random_bits(below(97)) % (kLimit / power(k)) * power(k) + 5 * power(k - 1) +
                     static_cast<u128>(below(3)) - 1);
      }
      default:
        return random_bits(below(97));
    }
  }

  int scale() {
    switch (below(4)) {
      case 0:
        return coin() ? 0 : Decimal::kMaxScale;
      default:
        return below(Decimal::kMaxScale + 1);
    }
  }

  Decimal decimal() { return *Decimal::from_parts(coin(), coefficient(), scale()); }

  // Any value below 2^192, of a random bit length.
  Wide wide() {
    const int width = below(193);
    return Wide::of(random_bits(std::min(width, 96))) * Wide::of(u128{1} << std::max(width - 96, 0)) +
           Wide::of(random_bits(std::min(width, 96)));
  }

 private:
  static u128 power(int exponent) { return power_of_ten(exponent).low(); }
  static u128 clamp(u128 value) { return value % kLimit; }

  std::mt19937_64 engine_{20261218};
};

// Collects disagreements and shows the first few with their inputs, described only when they disagree.
class Mismatches {
 public:
  template <class Describe>
  void check(const std::string& actual, const std::string& expected, Describe describe_inputs) {
    check(actual == expected, [&] { return describe_inputs() + ": got " + actual + ", reference " + expected; });
  }

  template <class Describe>
  void check(bool agree, Describe describe_failure) {
    if (!agree && ++count_ <= 10) ADD_FAILURE() << describe_failure();
  }
  int count() const { return count_; }

 private:
  int count_ = 0;
};

std::string describe(bool negative, const Wide& coefficient, int scale, bool inexact) {
  std::string text = negative ? "-" : "";
  text += digits(coefficient) + " at scale " + std::to_string(scale);
  if (inexact) text += ", inexact";
  return text;
}

// Through the 192-bit rounding; for exact coefficients also through that of products and, within 128 bits, the
// 128-bit one.
void check_round(Mismatches& mismatches, bool negative, const Wide& coefficient, int scale, bool inexact) {
  const std::string expected = reference_round(negative, coefficient, scale, inexact);
  mismatches.check(outcome(round_to_fit(negative, coefficient.to_uint192(), scale, inexact)), expected,
                   [&] { return describe(negative, coefficient, scale, inexact); });
  if (inexact) return;
  mismatches.check(outcome(round_product_to_fit(negative, coefficient.to_uint192(), scale)), expected,
                   [&] { return "product " + describe(negative, coefficient, scale, inexact); });
  if (!coefficient.below_2_to_128()) return;
  mismatches.check(outcome(round_to_fit(negative, coefficient.low(), scale)), expected,
                   [&] { return "128-bit " + describe(negative, coefficient, scale, inexact); });
}

// ---------------------------------------------------------------------------------------------------------------
// Tests.

// The one division of the rounding against long division, for every power of ten it may divide by: random dividends
// and q · 10^k + r with the quotient and the remainder at their extremes, where an estimate is most likely off.
TEST(DecimalPowerOfTenDivision, GivesTheQuotientAndTheRemainder) {
  Inputs inputs;
  Mismatches mismatches;
  const auto check = [&](const Wide& dividend, int count) {
    Wide quotient = dividend;
    u128 remainder = 0, unit = 1;
    for (int digit = 0; digit < count; ++digit, unit *= 10) remainder += quotient.divide(10) * unit;
    const auto expect = [&](const decimal_detail::DividedByPowerOfTen& actual, const char* width) {
      mismatches.check(actual.quotient == quotient.low() && actual.remainder == remainder, [&] {
        return std::string(width) + " " + digits(dividend) + " / 10^" + std::to_string(count) + ": got " +
               digits(Wide::of(actual.quotient)) + " r " + digits(Wide::of(actual.remainder)) + ", expected " +
               digits(quotient) + " r " + digits(Wide::of(remainder));
      });
    };
    // The 128-bit division takes any quotient; the 192-bit one only those below 2^96.
    if (dividend.below_2_to_128()) expect(divide_by_power_of_ten(dividend.low(), count), "128-bit");
    if (quotient.below(kLimit)) expect(divide_by_power_of_ten(dividend.to_uint192(), count), "192-bit");
  };
  for (int count = 1; count <= decimal_detail::kMaxDividedDigits; ++count) {
    const Wide power = power_of_ten(count);
    const Wide remainders[] = {Wide{}, Wide::of(1), power_of_ten(count - 1) * Wide::of(5), power - Wide::of(1)};
    for (const u128 quotient : {u128{0}, u128{1}, kLimit / 2, kLimit - 2, kLimit - 1}) {
      for (const Wide& remainder : remainders) {
        const Wide dividend = Wide::of(quotient) * power + remainder;
        if (dividend.fits_192_bits()) check(dividend, count);
      }
    }
    for (int i = 0; i < 20'000; ++i) {
      const u128 quotient = inputs.random_bits(inputs.below(97));
      const Wide dividend = Wide::of(quotient) * power + Wide::of(inputs.random_bits(128) % power.low());
      if (dividend.fits_192_bits()) check(dividend, count);
      check(Wide::of(inputs.random_bits(inputs.below(129))), count);
    }
    for (const u128 near_top : {~u128{0}, ~u128{0} - 1, u128{1} << 127, (u128{1} << 127) - 1}) {
      check(Wide::of(near_top), count);
    }
  }
  EXPECT_EQ(mismatches.count(), 0);
}

TEST(DecimalRoundingDifferential, AnyCoefficientAndScale) {
  Inputs inputs;
  Mismatches mismatches;
  for (int i = 0; i < 1'000'000; ++i) {
    const Wide coefficient = inputs.wide();
    check_round(mismatches, inputs.coin(), coefficient, inputs.below(57), inputs.below(4) == 0);
  }
  EXPECT_EQ(mismatches.count(), 0);
}

// q·10^d plus what is dropped: exact halves and their neighbours, at scales where the d digits are exactly what has
// to go, one fewer or one more than that, or the limit at which nothing more may go.
TEST(DecimalRoundingDifferential, TiesCarriesAndScaleLimits) {
  Inputs inputs;
  Mismatches mismatches;
  const u128 quotients[] = {0, 1, 2, 3, 4, 5, 10, 99, kLimit / 10, kLimit / 10 + 1, kLimit / 10 - 1,
                            kLimit - 3, kLimit - 2, kLimit - 1, kLimit, kLimit + 1, 10 * kLimit - 1};
  for (int digits = 0; digits <= 29; ++digits) {
    const Wide unit = power_of_ten(digits);
    const Wide half = digits == 0 ? Wide{} : power_of_ten(digits - 1) * Wide::of(5);
    const Wide tails[] = {Wide{}, Wide::of(1), half - (digits == 0 ? Wide{} : Wide::of(1)), half, half + Wide::of(1),
                          unit - Wide::of(1)};
    for (int variant = 0; variant < 40; ++variant) {
      const u128 quotient = variant < static_cast<int>(std::size(quotients))
                                ? quotients[variant]
                                : inputs.coefficient() + (inputs.coin() ? 0 : kLimit);
      for (const Wide& tail : tails) {
        const Wide coefficient = Wide::of(quotient) * unit + tail;
        if (!coefficient.fits_192_bits()) continue;
        for (const int base : {digits, digits + Decimal::kMaxScale}) {
          for (int scale = base - 2; scale <= base + 2; ++scale) {
            if (scale < 0 || scale > 2 * Decimal::kMaxScale) continue;
            for (const bool inexact : {false, true}) {
              for (const bool negative : {false, true}) check_round(mismatches, negative, coefficient, scale, inexact);
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(mismatches.count(), 0);
}

TEST(DecimalRoundingDifferential, AddSubtractAndMultiply) {
  Inputs inputs;
  Mismatches mismatches;
  for (int i = 0; i < 300'000; ++i) {
    const Decimal a = inputs.decimal(), b = inputs.decimal();
    const auto operands = [&](const char* operation) {
      return std::string(operation) + " " + a.to_string() + ", " + b.to_string();
    };
    mismatches.check(outcome(add(a, b)), reference_add(a, b), [&] { return operands("add"); });
    mismatches.check(outcome(sub(a, b)), reference_add(a, b.negate()), [&] { return operands("sub"); });
    mismatches.check(outcome(mul(a, b)), reference_mul(a, b), [&] { return operands("mul"); });
  }
  EXPECT_EQ(mismatches.count(), 0);
}

// Operands at the edges of the paths that add and multiply take: a coefficient that its scale gap keeps within 128
// bits or just not, products just within or above 128 bits from a factor above 64 bits, results next to 2^96 and to
// 28 and 29 digits, exact halves, zeros of either sign, scales 0 and 28.
TEST(DecimalRoundingDifferential, AddAndMultiplyAtTheEdgesOfTheirPaths) {
  Inputs inputs;
  Mismatches mismatches;
  const auto check_pair = [&](Decimal a, Decimal b) {
    const auto operands = [&](const char* operation) {
      return std::string(operation) + " " + a.to_string() + ", " + b.to_string();
    };
    for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
      mismatches.check(outcome(add(x, y)), reference_add(x, y), [&] { return operands("add"); });
      mismatches.check(outcome(sub(x, y)), reference_add(x, y.negate()), [&] { return operands("sub"); });
      mismatches.check(outcome(mul(x, y)), reference_mul(x, y), [&] { return operands("mul"); });
    }
  };
  const auto with_signs = [&](u128 x, int x_scale, u128 y, int y_scale) {
    for (const bool x_negative : {false, true}) {
      for (const bool y_negative : {false, true}) {
        check_pair(*Decimal::from_parts(x_negative, x, x_scale), *Decimal::from_parts(y_negative, y, y_scale));
      }
    }
  };
  const u128 top = kLimit - 1;
  const u128 ten_to_28 = power_of_ten(28).low();
  const u128 others[] = {0, 1, 5, top, top - 1, ten_to_28 - 1, ten_to_28, ten_to_28 * 5, u128{1} << 64};

  for (int gap = 0; gap <= Decimal::kMaxScale; ++gap) {
    const Wide power = power_of_ten(gap);
    // The largest coefficient whose alignment stays below 2^127, found from the reference's own arithmetic.
    u128 narrow_limit = 0;
    for (int bit = 95; bit >= 0; --bit) {
      const u128 candidate = narrow_limit | (u128{1} << bit);
      if (Wide::of(candidate) * power < Wide::of(u128{1} << 127)) narrow_limit = candidate;
    }
    for (const u128 edge : {narrow_limit - 1, narrow_limit, narrow_limit + 1, narrow_limit + 2}) {
      if (edge >= kLimit) continue;
      for (const u128 other : others) {
        for (const int low_scale : {0, Decimal::kMaxScale - gap}) with_signs(edge, low_scale, other, low_scale + gap);
      }
      with_signs(edge, 0, inputs.coefficient(), gap);
    }
  }

  // A factor above 64 bits against others that bring the product next to 2^128, 2^96 · 10^k and ties.
  const u128 wide_factors[] = {u128{1} << 64, (u128{1} << 64) + 1, top, ten_to_28, ten_to_28 + 5,
                               inputs.random_bits(96) | (u128{1} << 64)};
  for (const u128 x : wide_factors) {
    const Wide largest = Wide::of(~u128{0});
    u128 within = 0;  // the largest y with x·y below 2^128
    for (int bit = 95; bit >= 0; --bit) {
      const u128 candidate = within | (u128{1} << bit);
      if (!(largest < Wide::of(x) * Wide::of(candidate))) within = candidate;
    }
    for (const u128 y : {u128{0}, u128{1}, u128{2}, u128{10}, u128{5} << 20, within - 1, within, within + 1,
                         within + 2, u128{1} << 32, (u128{1} << 32) - 1, top}) {
      if (y >= kLimit) continue;
      for (const int x_scale : {0, 14, Decimal::kMaxScale}) {
        for (const int y_scale : {0, 1, Decimal::kMaxScale}) with_signs(x, x_scale, y, y_scale);
      }
    }
  }
  EXPECT_EQ(mismatches.count(), 0);
}

}  // namespace
}  // namespace zarn
