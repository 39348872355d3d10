/*
 * Pins down how decimal text becomes a sign and an integer magnitude at a scale the caller gives.
 * The figure goes to an out parameter, while the returned status separates texts that are read,
 * too wide or malformed.
 */
#include "helpers/exact/figure_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zarn {
namespace {

struct Read {
  std::string text;
  int scale;
  bool negative;
  std::uint64_t magnitude;
};

TEST(FigureText, ReadsPlainDecimalsAtAScale) {
  const Read cases[] = {
      {"1.5", 3, false, 1500}, {"-2", 2, true, 200}, {"0.001", 3, false, 1}, {"-0", 0, true, 0}, {"7", 0, false, 7},
  };
  for (const Read& one : cases) {
    SignedMagnitude value{false, 0};
    ASSERT_EQ(read_figure(one.text, one.scale, value), FigureRead::kRead) << one.text;
    EXPECT_EQ(value.negative, one.negative) << one.text;
    EXPECT_EQ(value.magnitude, u128{one.magnitude}) << one.text;
  }
}

TEST(FigureText, ThirtyEightDigitsAtTheScaleAreRead) {
  SignedMagnitude value{false, 0};
  // 20 + 18 digits; 10^37 + ... fits, and the padding counts as digits.
  ASSERT_EQ(read_figure("12345678901234567890.123456789012345678", 18, value), FigureRead::kRead);
  EXPECT_EQ(value.magnitude, u128{12345678901234567890ULL} * 1000000000000000000ULL + 123456789012345678ULL);
  // One digit before the point and 37 after make 38; the next scale up would need 39.
  EXPECT_EQ(read_figure("1.5", 37, value), FigureRead::kRead);
  EXPECT_EQ(read_figure("123456789012345678901.123456789012345678", 18, value), FigureRead::kTooWide);
  EXPECT_EQ(read_figure("1.5", 38, value), FigureRead::kTooWide);
}

TEST(FigureText, OtherTextsAreMalformed) {
  SignedMagnitude value{false, 0};
  // 1.55 is refused because its second decimal does not fit scale 1; the others fail on their
  // form.
  for (const char* text : {"1.55", "1e5", ".5", "5.", "", "-", "1.2.3", "+1", "1,5", " 1"}) {
    EXPECT_EQ(read_figure(text, 1, value), FigureRead::kMalformed) << text;
  }
}

}  // namespace
}  // namespace zarn
