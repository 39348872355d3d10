#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "helpers/error/result.hpp"

namespace zarn {

namespace decimal_detail {
struct DecimalAccess;
}

// An exact decimal number: value = ±coefficient / 10^scale with a 96-bit unsigned coefficient and a scale of
// 0 to 28 fractional digits. The scale is part of the value's identity for text (1.50 writes as "1.50") but not
// for comparison (1.5 == 1.50). Arithmetic is exact and only rounds when a result would not fit; nothing here
// allocates except the text of an Error.
class Decimal {
 public:
  using Coefficient = unsigned __int128;
  static constexpr int kMaxScale = 28;
  static constexpr Coefficient kCoefficientLimit = Coefficient{1} << 96;  // exclusive
  static constexpr std::size_t kTextCapacity = 32;                         // bytes `write` may need

  constexpr Decimal() = default;
  static constexpr Decimal zero() { return Decimal(); }
  static constexpr Decimal from_int(std::int64_t value) {
    const auto magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    return Decimal(value < 0, magnitude, 0);
  }
  // Exactly these parts, sign of zero included; fails when the coefficient needs more than 96 bits or the scale
  // is outside 0..28.
  static Result<Decimal> from_parts(bool negative, Coefficient coefficient, int scale);

  // Plain ("-12.50", "5.", ".5") or scientific ("1E+3", "-1.50E-2") notation at the scale written, the sign of
  // zero kept. Zeros past 28 places are dropped; other digits there, or more than 96 bits, fail. Zero takes any
  // exponent, its scale clamped into 0..28.
  static Result<Decimal> parse(std::string_view text);
  // A whole float exactly; otherwise the float's exact value rounded half up, once, to at most 28 places and at
  // most 16 significant digits, trailing zeros removed. NaN, the infinities and whole numbers of 2^96 or more fail.
  static Result<Decimal> from_double(double value);

  // Plain notation with exactly `scale()` fractional digits. `write` stores no terminator and returns the length;
  // `out` must hold kTextCapacity bytes.
  std::string to_string() const;
  std::size_t write(char* out) const;

  constexpr Coefficient coefficient() const { return (Coefficient{hi_} << 64) | lo_; }
  constexpr int scale() const { return scale_; }
  constexpr bool is_zero() const { return lo_ == 0 && hi_ == 0; }
  constexpr bool is_negative() const { return negative_ && !is_zero(); }
  constexpr bool is_positive() const { return !negative_ && !is_zero(); }
  // A zero with no places, "0", as `Decimal()` is.
  constexpr bool is_plain_zero() const { return is_zero() && scale_ == 0; }
  // Whether the digits after the point are not all zero (2.5 yes; 2, 2.00 no).
  bool has_fraction() const;

  // Arithmetic never yields a negative zero, so negating zero gives positive zero.
  constexpr Decimal negate() const { return Decimal(!negative_ && !is_zero(), coefficient(), scale_); }

  friend bool operator==(Decimal a, Decimal b) { return (a <=> b) == 0; }
  // The same sign, coefficient and scale, so the same text: 1.5 is not identical to 1.50, nor 0 to -0.
  constexpr bool is_identical(Decimal other) const {
    return lo_ == other.lo_ && hi_ == other.hi_ && scale_ == other.scale_ && negative_ == other.negative_;
  }
  // Numeric order across scales; -0 == 0.
  friend std::strong_ordering operator<=>(Decimal a, Decimal b);

 private:
  friend struct decimal_detail::DecimalAccess;
  constexpr Decimal(bool negative, Coefficient coefficient, int scale)
      : lo_(static_cast<std::uint64_t>(coefficient)),
        hi_(static_cast<std::uint32_t>(coefficient >> 64)),
        scale_(static_cast<std::uint8_t>(scale)),
        negative_(negative) {}

  std::uint64_t lo_ = 0;
  std::uint32_t hi_ = 0;
  std::uint8_t scale_ = 0;
  bool negative_ = false;
};

static_assert(sizeof(Decimal) == 16);
static_assert(std::is_trivially_copyable_v<Decimal>);

// Exact results at the larger of the two scales for add and sub and at the sum of the scales for mul. div starts
// at the difference of the scales (0 when negative) and adds digits until the quotient is exact or out of room.
// A result that does not fit loses trailing digits, rounded to nearest with ties to even ("Decimal overflow"
// when even scale 0 does not fit). A zero result is positive zero.
Result<Decimal> sub(Decimal a, Decimal b);
Result<Decimal> mul(Decimal a, Decimal b);
Result<Decimal> div(Decimal a, Decimal b);

namespace decimal_detail {
Result<Decimal> add_aligning(Decimal a, Decimal b);
}  // namespace decimal_detail

// Inline for a plain 0, which many sums meet (the side or the market that holds nothing): a figure other than 0
// plus a plain 0 is that figure, digit for digit, so it needs neither the call nor the alignment of the scales.
inline Result<Decimal> add(Decimal a, Decimal b) {
  if (b.is_plain_zero() && !a.is_zero()) return a;
  if (a.is_plain_zero() && !b.is_zero()) return b;
  return decimal_detail::add_aligning(a, b);
}

}  // namespace zarn
