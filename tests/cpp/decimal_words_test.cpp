/*
 * Checks how sign-and-magnitude integers sharing one scale are cut to the fewest fractional digits
 * that still write them exactly, then laid out as 64-bit words. The first test fixes the digit
 * count, the second converts at such a count, and the third finds the width past which the
 * conversion gives no result.
 */
#include "helpers/exact/decimal_words.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zarn {
namespace {

TEST(DecimalWords, FewestDigitsAreThoseOfTheLeastRoundFigure) {
  // 1.2500, -3.1000 and 0 at the scale 4: two digits write them all.
  const std::vector<SignedMagnitude> figures = {{false, 12500}, {true, 31000}, {false, 0}};
  EXPECT_EQ(fewest_digits(figures, 4), 2);
  EXPECT_EQ(fewest_digits(std::vector<SignedMagnitude>{{false, 0}, {true, 0}}, 9), 0);
  EXPECT_EQ(fewest_digits(std::vector<SignedMagnitude>{}, 9), 0);
  EXPECT_EQ(fewest_digits(std::vector<SignedMagnitude>{{false, 5}, {false, 100}}, 3), 3);
  // 10^30 at scale 45 is 10^-15: thirty zeros drop and 15 digits stay.
  EXPECT_EQ(fewest_digits(std::vector<SignedMagnitude>{{false, power_of_ten(30)}}, 45), 15);
}

TEST(DecimalWords, WordsAreTwosComplementAtTheFewestDigits) {
  const std::vector<SignedMagnitude> figures = {{false, 12500}, {true, 31000}, {false, 0}};
  const auto words = decimal_words(figures, 4, 2);
  ASSERT_TRUE(words);
  // Two words a figure, low word first. 31000 loses two zeros, and -310 is ~309 with a high word
  // of all ones.
  EXPECT_EQ(*words, (std::vector<std::uint64_t>{125, 0, ~std::uint64_t{309}, ~std::uint64_t{0}, 0, 0}));
  // A figure wider than 64 bits keeps its high word.
  const u128 wide = (u128{3} << 64) + 7;
  EXPECT_EQ(*decimal_words(std::vector<SignedMagnitude>{{false, wide}}, 0, 0), (std::vector<std::uint64_t>{7, 3}));
}

TEST(DecimalWords, ThirtyEightDigitsAtMostCountingTheZeroBeforeThePoint) {
  const u128 largest = power_of_ten(38) - 1;  // 38 nines
  EXPECT_TRUE(decimal_words(std::vector<SignedMagnitude>{{true, largest}}, 8, 8));
  EXPECT_TRUE(decimal_words(std::vector<SignedMagnitude>{{false, power_of_ten(37) - 1}}, 37, 37));
  EXPECT_FALSE(decimal_words(std::vector<SignedMagnitude>{{false, power_of_ten(37)}}, 38, 38));  // 0.1000…: 0 and 38
  EXPECT_FALSE(decimal_words(std::vector<SignedMagnitude>{{false, 1}}, 40, 40));
  // Only zeros at a scale whose power of ten 128 bits cannot hold.
  EXPECT_EQ(*decimal_words(std::vector<SignedMagnitude>{{false, 0}}, 60, 0), (std::vector<std::uint64_t>{0, 0}));
}

}  // namespace
}  // namespace zarn
