/*
 * Pins down the behaviour of the decimal type through its public calls: parsing, construction,
 * text output, queries, comparison, the four arithmetic operations and conversion from double.
 * Tables of inputs and expected results are walked by short loops, and outcome() flattens a value
 * or an error into one string, so a single comparison covers digits, scale, the sign of zero and
 * the message. Arithmetic cases go through expect_operation(), which builds its operands from
 * text. The exhaustive text test compares against reference_text() instead of literals. The tests
 * share no mutable state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <compare>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "decimal_text.hpp"
#include "helpers/decimal/decimal.hpp"

namespace zarn {
namespace {

using testing::number;
using testing::text;

// 2^96 - 1, the largest coefficient, at scale 0. One unit more, ending in 336, is refused by the
// parser below.
constexpr std::string_view kMax = testing::kMaxDecimal;
constexpr std::string_view kParseError = "error: Failed to parse";
// Parsing and from_parts say which bound was broken, the coefficient or the scale. Arithmetic and
// oversized finite doubles report the bare kOverflow text instead, so the constants are not
// interchangeable.
constexpr std::string_view kCoefficientError =
    "error: Decimal overflow: the value needs more than 96 bits of coefficient";
constexpr std::string_view kScaleError = "error: Decimal overflow: the value needs more than 28 fractional digits";
constexpr std::string_view kOverflow = "error: Decimal overflow";
constexpr std::string_view kDivisionByZero = "error: Division by zero";

// A result as one comparable string: the value's text, or "error: " and the message.
std::string outcome(const Result<Decimal>& result) {
  // Comparing text is stricter than comparing values: 1.5 and 1.50 are equal under == but differ
  // here, and so do 0 and -0. That is what lets the tables check the scale and the sign of a zero.
  return result.ok() ? result->to_string() : "error: " + result.error().message();
}

struct TextCase {
  std::string_view input;
  std::string_view expected;
};

// Leading zeros go while trailing ones count towards the scale, so 007.50 becomes 7.50. Digits may
// be missing on one side of the point: 5. has scale 0, and .5 gains a leading zero when written. A
// minus on zero survives parsing.
TEST(DecimalParse, ReadsPlainNotationKeepingTheWrittenScale) {
  const TextCase cases[] = {
      {"0", "0"},           {"123", "123"},          {"+7", "7"},
      {"-0.5", "-0.5"},     {"10.0", "10.0"},        {"0.00", "0.00"},
      {"007.50", "7.50"},   {"5.", "5"},             {".5", "0.5"},
      {"-.25", "-0.25"},    {"-0", "-0"},            {"-0.00", "-0.00"},
      {kMax, kMax},         {"7.9228162514264337593543950335", "7.9228162514264337593543950335"},
      {"0.0000000000000000000000000001", "0.0000000000000000000000000001"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(Decimal::parse(c.input)), c.expected) << c.input;
}

// The resulting scale is the number of fractional digits minus the exponent. -1.50E-2 gives 2 + 2
// = 4 places, and 12.345e1 gives 3 - 1 = 2. When that would be negative, the coefficient grows
// instead and the scale stays 0: 2.5e3 has 1 - 3 = -2, so 25 is multiplied by 100.
TEST(DecimalParse, ReadsScientificNotation) {
  const TextCase cases[] = {
      {"1E+3", "1000"},
      {"1e-07", "0.0000001"},
      {"2.5e3", "2500"},
      {"-1.50E-2", "-0.0150"},
      {"12.345e1", "123.45"},
      {"5e0", "5"},
      {".5e1", "5"},
      {"1e28", "10000000000000000000000000000"},
      {"1e-28", "0.0000000000000000000000000001"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(Decimal::parse(c.input)), c.expected) << c.input;
}

// Parsing refuses to lose a non-zero digit, where arithmetic would round. 1000e-30 is 1000 at
// scale 30; two zeros can go, which leaves 10 at scale 28. A 1 in the 29th place cannot go, so the
// text is an error.
TEST(DecimalParse, DropsFractionalZerosOnlyBeyondScale28) {
  const TextCase cases[] = {
      {"1.000000000000000000000000000000", "1.0000000000000000000000000000"},
      {"1000e-30", "0.0000000000000000000000000010"},
      // Within 28 places the zeros stay, so this needs 32 digits of coefficient.
      {"79228162514264337593543950335.000", kCoefficientError},
      {"1e-29", kScaleError},
      {"0.00000000000000000000000000001", kScaleError},
      {"1.0000000000000000000000000001e-1", kScaleError},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(Decimal::parse(c.input)), c.expected) << c.input;
}

// No digits can be lost from a zero, so the scale is simply brought into 0 to 28 whatever the
// exponent: 0.000e2 has 3 - 2 = 1 place. The last exponent does not fit in 64 bits, so reading it
// must not wrap round into a small one.
TEST(DecimalParse, ZeroTakesAnyExponentWithTheScaleClamped) {
  const TextCase cases[] = {
      {"0e999999999999", "0"},
      {"0e-5", "0.00000"},
      {"0.000e2", "0.0"},
      {"-0e-99999999999999999999", "-0.0000000000000000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(Decimal::parse(c.input)), c.expected) << c.input;
}

// Counting digits is not enough to tell what fits: 8e28 has 29 digits, as the maximum does, yet
// lies above 2^96. For exponents too long for 64 bits the direction still has to be known, since
// it decides between the coefficient error and the scale error.
TEST(DecimalParse, RejectsValuesThatDoNotFit) {
  const TextCase cases[] = {
      {"79228162514264337593543950336", kCoefficientError},
      {"-100000000000000000000000000000000", kCoefficientError},
      {"1e29", kCoefficientError},
      {"8e28", kCoefficientError},
      {"1e99999999999999999999", kCoefficientError},
      {"1e-99999999999999999999", kScaleError},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(Decimal::parse(c.input)), c.expected) << c.input;
}

// The whole text has to be a number, so spaces, separators and suffixes around valid digits are
// refused. At least one digit is needed before the exponent, which rules out . and .e1 although 5.
// and .5 are fine, and at least one after the e.
TEST(DecimalParse, RejectsTextThatIsNotANumber) {
  const std::string_view inputs[] = {"",    "abc", "1.2.3", "1e",  "e5",  "NaN", "inf", "None", " 1",  "1 ",
                                     "1_000", "+",  "-",     ".",   "-.",  "+-1", "--1", "1e+",  "1e1.5", "0x10",
                                     "1,5", ".e1", "1e5e5", "1f"};
  for (const auto input : inputs) EXPECT_EQ(outcome(Decimal::parse(input)), kParseError) << input;
}

TEST(DecimalConstruction, FromIntIsExactAtScaleZero) {
  // These hold at compile time, so they also fail the build if the functions stop being usable in
  // constant expressions.
  static_assert(Decimal::from_int(-3).is_negative());
  static_assert(Decimal::zero().is_zero() && Decimal().scale() == 0);
  EXPECT_EQ(Decimal::from_int(0).to_string(), "0");
  EXPECT_EQ(Decimal::from_int(123).to_string(), "123");
  EXPECT_EQ(Decimal::from_int(-5).to_string(), "-5");
  // The magnitude of the smallest int64 is 2^63, one more than the largest int64, so it cannot be
  // obtained by negating the value as a signed 64-bit number.
  EXPECT_EQ(Decimal::from_int(std::numeric_limits<std::int64_t>::min()).to_string(), "-9223372036854775808");
  EXPECT_EQ(Decimal::from_int(std::numeric_limits<std::int64_t>::max()).to_string(), "9223372036854775807");
}

// The arguments are the sign, the coefficient and the scale: 1234 at scale 2 with the sign set is
// -12.34. A zero keeps the sign it is given. Both bounds are tested on their two sides, 2^96 - 1
// against 2^96 and scale 28 against 29.
TEST(DecimalConstruction, FromPartsChecksTheRange) {
  const Decimal::Coefficient limit = Decimal::Coefficient{1} << 96;
  EXPECT_EQ(outcome(Decimal::from_parts(true, 1234, 2)), "-12.34");
  EXPECT_EQ(outcome(Decimal::from_parts(true, 0, 2)), "-0.00");
  EXPECT_EQ(outcome(Decimal::from_parts(false, limit - 1, 28)), "7.9228162514264337593543950335");
  EXPECT_EQ(outcome(Decimal::from_parts(false, limit, 0)), kCoefficientError);
  EXPECT_EQ(outcome(Decimal::from_parts(false, 1, 29)), kScaleError);
  EXPECT_EQ(outcome(Decimal::from_parts(false, 1, -1)), "error: Decimal scale cannot be negative");
}

TEST(DecimalText, WritesExactlyScaleFractionalDigits) {
  // 10^17 · 1000 = 10^20. The product is taken in the coefficient type because 10^20 is too large
  // for a 64-bit integer literal.
  const Decimal::Coefficient ten_to_20 = Decimal::Coefficient{100'000'000'000'000'000} * 1000;
  // The parts must be in range, as the results are dereferenced without a check. 2^64 - 1 and 2^64
  // sit on either side of the point where a coefficient stops fitting in 64 bits.
  const struct {
    Decimal value;
    std::string_view expected;
  } cases[] = {
      {*Decimal::from_parts(false, 0, 2), "0.00"},
      {*Decimal::from_parts(true, 5, 1), "-0.5"},
      {*Decimal::from_parts(false, 100, 1), "10.0"},
      {*Decimal::from_parts(false, 7, 28), "0.0000000000000000000000000007"},
      {*Decimal::from_parts(false, std::numeric_limits<std::uint64_t>::max(), 0), "18446744073709551615"},
      {*Decimal::from_parts(false, Decimal::Coefficient{1} << 64, 0), "18446744073709551616"},
      // The digits below 10^19 of a wide coefficient are zero-padded.
      {*Decimal::from_parts(false, ten_to_20, 0), "100000000000000000000"},
      {*Decimal::from_parts(false, ten_to_20, 25), "0.0000100000000000000000000"},
      {*Decimal::from_parts(true, (Decimal::Coefficient{1} << 96) - 1, 28), "-7.9228162514264337593543950335"},
  };
  for (const auto& c : cases) {
    // The spare bytes keep buffer[length] inside the array even when the text fills the whole
    // capacity.
    char buffer[Decimal::kTextCapacity + 8];
    // No decimal text contains an x, so an x right after the reported length shows that the writer
    // neither ran on nor added a terminating zero.
    std::memset(buffer, 'x', sizeof buffer);
    const std::size_t length = c.value.write(buffer);
    EXPECT_EQ(std::string_view(buffer, length), c.expected);
    EXPECT_EQ(buffer[length], 'x') << "wrote past the text";
    EXPECT_EQ(c.value.to_string(), c.expected);
  }
}

// The plain text worked out one digit at a time, the slow way the writer is checked against.
std::string reference_text(bool negative, Decimal::Coefficient coefficient, int scale) {
  std::string reversed;  // the least significant digit first
  // Running on while place <= scale yields at least scale + 1 digits, so there is a digit before
  // the point, and zero at scale 0 still gives "0". For 5 at scale 2 the pushes are 5, 0, the
  // point and 0, which reversed read 0.05.
  for (int place = 0; coefficient != 0 || place <= scale; ++place, coefficient /= 10) {
    if (place == scale && scale > 0) reversed.push_back('.');
    reversed.push_back(static_cast<char>('0' + static_cast<int>(coefficient % 10)));
  }
  // The sign goes in last because the string is reversed on return.
  if (negative) reversed.push_back('-');
  return {reversed.rbegin(), reversed.rend()};
}

TEST(DecimalText, MatchesTheDigitsWorkedOutOneByOne) {
  const Decimal::Coefficient limit = Decimal::Coefficient{1} << 96;
  // Around every power of ten (the writer works in blocks of 2, 4, 8 and 19 digits), then spread over 96 bits.
  std::vector<Decimal::Coefficient> coefficients{0, limit - 1};
  Decimal::Coefficient ten = 1;
  for (int power = 0; power <= Decimal::kMaxScale; ++power, ten *= 10) {
    // Each power is joined by the numbers around it, where the digit count changes: 999, 1000 and
    // 1001. The fourth, such as 7003, has zeros inside that a block writer must pad. At 10^28 it
    // is 7·10^28 + 3, still below 2^96.
    coefficients.insert(coefficients.end(), {ten - 1, ten, ten + 1, ten * 7 + 3});
  }
  // Xorshift needs a non-zero start, since zero maps to itself. The fixed value makes the sequence
  // repeat from run to run.
  std::uint64_t state = 88172645463325252;  // xorshift64
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 3000; ++i) {
    const Decimal::Coefficient wide = (Decimal::Coefficient{next()} << 64) | next();
    // The remainder brings the number below 2^96, and the growing shift then varies its length: a
    // shift of 0 leaves up to 96 bits, one of 95 a single bit.
    coefficients.push_back((wide % limit) >> (i % 96));
  }
  for (const Decimal::Coefficient coefficient : coefficients) {
    if (coefficient >= limit) continue;
    // The scales move the point across the block edges, among them 8 and 9, and 18, 19 and 20.
    for (const int scale : {0, 1, 2, 3, 8, 9, 16, 18, 19, 20, 27, 28}) {
      for (const bool negative : {false, true}) {
        const Decimal value = *Decimal::from_parts(negative, coefficient, scale);
        // ASSERT ends the test at the first difference; in loops this large, one fault would
        // otherwise be reported thousands of times.
        ASSERT_EQ(value.to_string(), reference_text(negative, coefficient, scale));
      }
    }
  }
}

// Identity covers sign, coefficient and scale, so it separates values that compare equal, such as
// 0 and -0. The last pair is 2^64 and 2^64 + 1, which differ in the lowest bit alone and would
// look the same after a detour through double.
TEST(DecimalQueries, IdenticalMeansTheSameText) {
  const struct {
    std::string_view a, b;
    bool identical;
  } cases[] = {
      {"1.50", "1.50", true}, {"1.5", "1.50", false}, {"0", "-0", false}, {"-2.5", "2.5", false},
      {kMax, kMax, true},     {"18446744073709551616", "18446744073709551617", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(number(c.a).is_identical(number(c.b)), c.identical) << c.a << " " << c.b;
    // Ties is_identical() to its meaning: it must agree with comparing the written texts.
    EXPECT_EQ(text(number(c.a)) == text(number(c.b)), c.identical) << c.a << " " << c.b;
  }
}

// A zero is neither negative nor positive, even when its text carries a minus. has_fraction() goes
// by value and not by scale: 2.00 has none although its scale is 2, and -0.001 has one.
TEST(DecimalQueries, ReportSignZeroAndFraction) {
  const struct {
    std::string_view text;
    bool zero, negative, positive, fraction;
  } cases[] = {
      {"0", true, false, false, false},
      {"-0.00", true, false, false, false},
      {"2.5", false, false, true, true},
      {"2", false, false, true, false},
      {"2.0", false, false, true, false},
      {"2.00", false, false, true, false},
      {"-0.001", false, true, false, true},
      {"0.0000000000000000000000000001", false, false, true, true},
      {kMax, false, false, true, false},
      {"7922816251426433759354395033.0", false, false, true, false},
      {"-7922816251426433759354395033.5", false, true, false, true},
  };
  for (const auto& c : cases) {
    const Decimal value = number(c.text);
    EXPECT_EQ(value.is_zero(), c.zero) << c.text;
    EXPECT_EQ(value.is_negative(), c.negative) << c.text;
    EXPECT_EQ(value.is_positive(), c.positive) << c.text;
    EXPECT_EQ(value.has_fraction(), c.fraction) << c.text;
  }
}

// The scale must be 0 and the sign is ignored, so -0 qualifies and 0.0 does not. 0E+5 qualifies
// because parsing brings a zero's scale back to 0.
TEST(DecimalQueries, APlainZeroIsAZeroWithNoPlaces) {
  static_assert(Decimal().is_plain_zero() && Decimal::zero().is_plain_zero());
  const struct {
    std::string_view text;
    bool plain_zero;
  } cases[] = {{"0", true}, {"-0", true}, {"0E+5", true}, {"0.0", false}, {"-0.00", false}, {"1", false},
               {"-1", false}, {"0.0000000000000000000000000001", false}};
  for (const auto& c : cases) EXPECT_EQ(number(c.text).is_plain_zero(), c.plain_zero) << c.text;
}

// Numbers written at different scales have to be aligned before their coefficients mean anything:
// 1.5 against 1.49 is 150 against 149, not 15 against 149. Zeros are equal whatever their sign or
// scale.
TEST(DecimalComparison, OrdersNumericallyAcrossScales) {
  using std::strong_ordering;
  const struct {
    std::string_view a, b;
    strong_ordering expected;
  } cases[] = {
      {"1", "1.0", strong_ordering::equal},
      {"1.00", "1", strong_ordering::equal},
      {"-0", "0", strong_ordering::equal},
      {"-0.00", "0", strong_ordering::equal},
      {"-1.5", "-1.50", strong_ordering::equal},
      {"0.1", "0.10000000001", strong_ordering::less},
      {"1.5", "1.49", strong_ordering::greater},
      {"-1", "0", strong_ordering::less},
      {"-0", "-1", strong_ordering::greater},
      {"-2", "-1.5", strong_ordering::less},
      {"0.0000000000000000000000000001", "0", strong_ordering::greater},
      {"-0.0000000000000000000000000001", "-0", strong_ordering::less},
      // Scales 28 apart: the aligned coefficient needs more than 128 bits.
      {kMax, "1.0000000000000000000000000000", strong_ordering::greater},
      {"-79228162514264337593543950335", "-7.9228162514264337593543950335", strong_ordering::less},
      {"7", "7.0000000000000000000000000001", strong_ordering::less},
      // 34028236693 · 10^28 passes 2^128 by little, so 128 bits would wrap it below the other side.
      {"34028236693", "7.9228162514264337593543950335", strong_ordering::greater},
      {"7922816251426433759354395033.5", "7922816251426433759354395033", strong_ordering::greater},
      {"7.9228162514264337593543950335", "7.92281625142643375935439503", strong_ordering::greater},
  };
  for (const auto& c : cases) {
    const Decimal a = number(c.a), b = number(c.b);
    EXPECT_EQ(a <=> b, c.expected) << c.a << " vs " << c.b;
    // Comparing 0 with an ordering reverses it, less becoming greater and equal staying equal, so
    // one expected value serves both directions.
    EXPECT_EQ(b <=> a, 0 <=> c.expected) << c.b << " vs " << c.a;
    // Equality has to follow the ordering and not is_identical(), or 1 and 1.0 would be equal by
    // one operator and different by the other.
    EXPECT_EQ(a == b, c.expected == strong_ordering::equal) << c.a << " vs " << c.b;
  }
}

struct OperationCase {
  std::string_view a, b, expected;
};

// The scale at which an operand is written is part of the case, since it decides the scale of the
// result.
void expect_operation(Result<Decimal> (*operation)(Decimal, Decimal), const OperationCase& c) {
  EXPECT_EQ(outcome(operation(number(c.a), number(c.b))), c.expected) << c.a << ", " << c.b;
}

// The larger scale holds even when the digits cancel: -1.00 + 1 is 0.00. A zero sum carries no
// minus, not even from two negative zeros.
TEST(DecimalArithmetic, AddKeepsTheLargerScale) {
  const OperationCase cases[] = {
      {"1.5", "2.50", "4.00"},
      {"0.1", "0.2", "0.3"},
      {"100000.00", "0.12345678", "100000.12345678"},
      {"-0.5", "0.25", "-0.25"},
      {"0.25", "-0.5", "-0.25"},
      {"-1", "1", "0"},
      {"-1.00", "1", "0.00"},
      {"-0", "-0.0", "0.0"},
      {"1", "0.0000000000000000000000000001", "1.0000000000000000000000000001"},
      {"-2", "0.0000000000000000000000000001", "-1.9999999999999999999999999999"},
  };
  for (const auto& c : cases) expect_operation(add, c);
}

// Subtraction follows the scale and zero rules of addition: 1 - 1.00 is 0.00, and -0 - 0 is 0
// without a sign.
TEST(DecimalArithmetic, SubtractKeepsTheLargerScale) {
  const OperationCase cases[] = {
      {"5", "7.5", "-2.5"},
      {"1", "1.00", "0.00"},
      {"-0", "0", "0"},
      {"-1.25", "-1.25", "0.00"},
      {"0.3", "0.1", "0.2"},
  };
  for (const auto& c : cases) expect_operation(sub, c);
}

// Trailing zeros of the product stay: 5 · 2 = 10 at scale 1 + 1 gives 0.10. The case with
// 18446744073709551616 is 2^64 · (2^32 - 1) = 2^96 - 2^64, a factor above 64 bits whose product
// still fits. Zero products lose their sign.
TEST(DecimalArithmetic, MultiplyAddsTheScales) {
  const OperationCase cases[] = {
      {"0.5", "0.2", "0.10"},
      {"1234.5678", "0.0005", "0.61728390"},
      {"-1.5", "-2", "3.0"},
      {"-1.5", "2", "-3.0"},
      {"0", "-1", "0"},
      {"-0.00", "5", "0.00"},
      {kMax, "0.1", "7922816251426433759354395033.5"},
      {"18446744073709551616", "4294967295", "79228162495817593519834398720"},
      {"3", "26409387504754779197847983445", kMax},
  };
  for (const auto& c : cases) expect_operation(mul, c);
}

// The quotient starts at the dividend's scale minus the divisor's, but not below 0, and gains
// digits until it is exact. 1.20 / 2 is 120 / 2 = 60 at scale 2, hence 0.60 with its zero. 10 / 4
// leaves 2 remainder 2 at scale 0, so one more digit gives 2.5.
TEST(DecimalArithmetic, DivideStartsAtTheScaleDifference) {
  const OperationCase cases[] = {
      {"200.0", "10.0", "20"},
      {"100", "0.5", "200"},
      {"1.20", "2", "0.60"},
      {"10", "4", "2.5"},
      {"43567.8", "5", "8713.56"},
      {"-1", "8", "-0.125"},
      {"0.00", "3", "0.00"},
      {"-0.00", "3", "0.00"},
      {"0", "-5", "0"},
      {kMax, "1.0000000000000000000000000000", kMax},
      {"1", "0.00000000000000000000000004", "25000000000000000000000000"},
  };
  for (const auto& c : cases) expect_operation(div, c);
}

// A quotient that does not end stops at whichever limit comes first. 1 / 3 reaches scale 28, while
// 200 / 3 stops at 27 places because it then has 29 digits and a thirtieth would pass 96 bits.
// Among the ties, 3 / 2 = 1.5 and 5 / 2 = 2.5 units of the last place both give 2. A negative
// quotient that rounds to zero loses its sign.
TEST(DecimalArithmetic, DivideStopsAtScale28Or96BitsAndRounds) {
  const OperationCase cases[] = {
      {"1", "3", "0.3333333333333333333333333333"},
      {"2", "3", "0.6666666666666666666666666667"},
      {"200", "3", "66.666666666666666666666666667"},
      {"1", "-3", "-0.3333333333333333333333333333"},
      {"1", "7", "0.1428571428571428571428571429"},
      {"1", "0.03", "33.333333333333333333333333333"},
      {"1", "0.0000000000000000000000000003", "3333333333333333333333333333.3"},
      {kMax, "1.0000000000000000000000000001", "79228162514264337593543950327"},
      // 7922816251426433759354395033.5714…: rounding at one place carries to 2^96, so that place goes again.
      {"55459713759985036315480765235", "7", "7922816251426433759354395034"},
      // 792281625.142643375935439503|3714…: after 27 digits two more do not fit but one does.
      {"5545971375.9985036315480765236", "7.0000000000000000000", "792281625.1426433759354395034"},
      // The digit after scale 28 is an exact 5: ties go to the even neighbour.
      {"0.0000000000000000000000000001", "2", "0.0000000000000000000000000000"},
      {"0.0000000000000000000000000003", "2", "0.0000000000000000000000000002"},
      {"0.0000000000000000000000000005", "2", "0.0000000000000000000000000002"},
      {"-0.0000000000000000000000000001", "3", "0.0000000000000000000000000000"},
  };
  for (const auto& c : cases) expect_operation(div, c);
}

// The digits below the first dropped one matter as well: 2.75 goes up where 2.50 stays at the even
// 2. Scale 28 times scale 28 gives 56, so 28 digits go at once and the product becomes an unsigned
// zero that keeps all 28 places.
TEST(DecimalArithmetic, RoundsToNearestEvenWhenPlacesOverflow) {
  // Products with 30 fractional digits lose the last two.
  const OperationCase cases[] = {
      {"0.000000000000015", "0.000000000000010", "0.0000000000000000000000000002"},  // 1.50 -> 2
      {"0.000000000000025", "0.000000000000010", "0.0000000000000000000000000002"},  // 2.50 -> 2
      {"0.000000000000025", "0.000000000000011", "0.0000000000000000000000000003"},  // 2.75 -> 3
      {"0.000000000000035", "0.000000000000010", "0.0000000000000000000000000004"},  // 3.50 -> 4
      {"-0.000000000000035", "0.000000000000010", "-0.0000000000000000000000000004"},
      {"1.23456789012345", "1.0000000000000005", "1.2345678901234506172839450617"},
      {"0.0000000000000000000000000001", "0.0000000000000000000000000001", "0.0000000000000000000000000000"},
      {"-0.0000000000000000000000000001", "0.0000000000000000000000000001", "0.0000000000000000000000000000"},
  };
  for (const auto& c : cases) expect_operation(mul, c);
}

// Here the scale is within bounds and the coefficient is what forces digits out. The maximum times
// 5 needs 30 digits and loses one; times 50 it needs 31 and loses two, ending at the same integer.
TEST(DecimalArithmetic, RoundsToNearestEvenWhenBitsOverflow) {
  const OperationCase products[] = {
      {kMax, "0.5", "39614081257132168796771975168"},   // ...167.5 -> 168
      {kMax, "0.50", "39614081257132168796771975168"},  // as few digits dropped as needed: two
  };
  for (const auto& c : products) expect_operation(mul, c);
  const OperationCase sums[] = {
      {"7922816251426433759354395032.5", "0.05", "7922816251426433759354395032.6"},  // .55 -> .6
      {"7922816251426433759354395032.4", "0.05", "7922816251426433759354395032.4"},  // .45 -> .4
      // Rounding ...33.55 to one place carries to 2^96, so the exact sum loses one more digit.
      {"7922816251426433759354395033.5", "0.05", "7922816251426433759354395034"},
      {kMax, "-0.0000000000000000000000000001", kMax},
  };
  for (const auto& c : sums) expect_operation(add, c);
}

// Digits can be dropped only while the scale is above 0; once it reaches 0, a coefficient that is
// still too large is an error. Adding 0.5 to the maximum is a tie on an odd last digit, so it
// rounds up out of range.
TEST(DecimalArithmetic, FailsWhenScaleZeroDoesNotFit) {
  expect_operation(mul, {kMax, "10", kOverflow});
  // The one fractional digit can go, but about 8.7·10^28 remains, above 2^96 at about 7.9·10^28.
  expect_operation(mul, {kMax, "1.1", kOverflow});
  expect_operation(mul, {kMax, kMax, kOverflow});
  expect_operation(add, {kMax, "1", kOverflow});
  // The exact sum rounds up to 2^96 at scale 0.
  expect_operation(add, {kMax, "0.5", kOverflow});
  expect_operation(sub, {"-79228162514264337593543950335", "1", kOverflow});
  expect_operation(div, {kMax, "0.1", kOverflow});
  // The counterpart that fits: a divisor this small gives exactly 10^28, which is below 2^96.
  expect_operation(div, {"1", "0.0000000000000000000000000001", "10000000000000000000000000000"});
}

// A divisor of zero is recognised whatever its sign and scale, and it has its own message even
// when the dividend is zero too.
TEST(DecimalArithmetic, RejectsDivisionByZero) {
  expect_operation(div, {"1", "0", kDivisionByZero});
  expect_operation(div, {"1", "-0.00", kDivisionByZero});
  expect_operation(div, {"0", "0", kDivisionByZero});
}

// The scale survives negation. A zero comes out without a sign whichever sign it had, so negating
// -0.0 twice does not bring the minus back.
TEST(DecimalArithmetic, NegateFlipsTheSignAndNeverMakesNegativeZero) {
  EXPECT_EQ(number("1.50").negate().to_string(), "-1.50");
  EXPECT_EQ(number("-2").negate().to_string(), "2");
  EXPECT_EQ(number("0.0").negate().to_string(), "0.0");
  EXPECT_EQ(number("-0.0").negate().to_string(), "0.0");
}

// The double is cut to at most 16 significant digits and trailing zeros go, so 0.30000000000000004
// becomes 0.3 and 42.0 becomes 42. Integer digits are all kept, as the 25 digits of 2^80 show. An
// input of -0.0 keeps its sign, but -1e-30, which rounds to zero, does not.
TEST(DecimalFromDouble, KeepsTheDigitsTheFloatMeans) {
  const struct {
    double value;
    std::string_view expected;
  } cases[] = {
      {0.1, "0.1"},
      {43567.8, "43567.8"},
      {0.1 + 0.2, "0.3"},  // 0.30000000000000004
      {42.0, "42"},
      // Rounding one digit at a time would carry ...0004565 up to 4350.529000000001.
      {4350.529, "4350.529"},
      {1e-7, "0.0000001"},
      {1e-8, "0.00000001"},
      {-2.5, "-2.5"},
      {1234.5678, "1234.5678"},
      {12345678.9, "12345678.9"},
      {9999999.99, "9999999.99"},
      {1e7, "10000000"},
      {0.000123456789, "0.000123456789"},
      // Sixteen significant digits at most.
      {0.1234567890123456789, "0.1234567890123457"},
      {123456789.123456789, "123456789.1234568"},
      {0.0, "0"},
      {-0.0, "-0"},
      {1e-30, "0"},
      {-1e-30, "0"},
      {5e-324, "0"},
      {std::ldexp(1.0, 80), "1208925819614629174706176"},
      {std::ldexp(1.0, 96) - std::ldexp(1.0, 43), "79228162514264328797450928128"},
      // At scale 0 the rounding is half up.
      {2251799813685248.5, "2251799813685249"},
      // 4503599627370495.625 at scale 1 rounds up to 2^52, so one more digit goes.
      {450359962737049.5625, "450359962737050"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(Decimal::from_double(c.value)), c.expected) << c.value;
}

// 2^96 is the first double out of range: doubles just below it are 2^43 apart, and 2^96 - 2^43 is
// accepted in the test above. NaN and the infinities get a message of their own, while finite
// values that are too large share the one arithmetic uses.
TEST(DecimalFromDouble, RejectsWhatCannotBeHeld) {
  const std::string_view not_finite = "error: Decimal overflow: cannot convert NaN or infinity";
  const struct {
    double value;
    std::string_view expected;
  } cases[] = {
      {std::numeric_limits<double>::quiet_NaN(), not_finite},
      {std::numeric_limits<double>::infinity(), not_finite},
      {-std::numeric_limits<double>::infinity(), not_finite},
      {1e30, kOverflow},
      {std::ldexp(1.0, 96), kOverflow},
      {-std::numeric_limits<double>::max(), kOverflow},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(Decimal::from_double(c.value)), c.expected) << c.value;
}

}  // namespace
}  // namespace zarn
