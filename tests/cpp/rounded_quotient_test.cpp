#include "helpers/exact/rounded_quotient.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "helpers/exact/decimal_words.hpp"

namespace zarn {
namespace {

std::string digits(u128 value) {
  std::string text;
  do {
    text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value);
  return text;
}

TEST(RoundedQuotient, HandWorkedQuotients) {
  EXPECT_EQ(rounded_quotient(1, 3, false), 1.0 / 3.0);
  EXPECT_EQ(rounded_quotient(1, 10, true), -0.1);
  EXPECT_EQ(rounded_quotient(0, 7, true), 0.0);
  EXPECT_EQ(rounded_quotient(7, 7, false), 1.0);
  // 2^53 + 1 is halfway between two doubles: to the even one, 2^53; 2^53 + 3 goes up to 2^53 + 4.
  const u128 two53 = u128{1} << 53;
  EXPECT_EQ(rounded_quotient(two53 + 1, 1, false), 9007199254740992.0);
  EXPECT_EQ(rounded_quotient(two53 + 3, 1, false), 9007199254740996.0);
  // Just past halfway, shown only by a remainder far below: (2^54 + 2 + 2^-60) · 3 / 3 rounds up.
  const u128 above = ((two53 * 2 + 2) << 60) * 3 + 1;
  EXPECT_EQ(rounded_quotient(above, u128{3} << 61, false), 9007199254740994.0);
  // The widest magnitudes taken.
  const u128 widest = (u128{1} << 127) - 1;
  EXPECT_EQ(rounded_quotient(widest, 1, false), std::ldexp(1.0, 127));
  EXPECT_EQ(rounded_quotient(1, widest, false), std::ldexp(1.0, -127));
}

// A 34-digit figure at its scale read by strtod, which rounds its decimal text correctly.
TEST(RoundedQuotient, FiguresAtAScaleMatchTheirTextRead) {
  std::mt19937_64 random(20270104);
  for (int trial = 0; trial < 20000; ++trial) {
    const int bits = 1 + static_cast<int>(random() % 127);
    u128 value = (u128{random()} << 64) | random();
    value &= (u128{1} << bits) - 1;
    const int scale = static_cast<int>(random() % 39);
    const std::string text = digits(value) + "e-" + std::to_string(scale);
    ASSERT_EQ(rounded_quotient(value, power_of_ten(scale), false), std::strtod(text.c_str(), nullptr)) << text;
  }
}

// Exact quotients of doubles come back as themselves: a double times a power of two over that power.
TEST(RoundedQuotient, ExactQuotientsAreThemselves) {
  std::mt19937_64 random(7);
  for (int trial = 0; trial < 2000; ++trial) {
    const u128 significand = (random() >> 11) | (u128{1} << 52);
    const int shift = static_cast<int>(random() % 74);
    const u128 denominator = u128{1} << shift;
    ASSERT_EQ(rounded_quotient(significand, denominator, false),
              std::ldexp(static_cast<double>(static_cast<std::uint64_t>(significand)), -shift));
    ASSERT_EQ(rounded_quotient(significand * 5 * 3, denominator * 15, true),
              -std::ldexp(static_cast<double>(static_cast<std::uint64_t>(significand)), -shift));
  }
}

}  // namespace
}  // namespace zarn
