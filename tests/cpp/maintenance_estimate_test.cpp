/*
 * Checks a quick estimate of whether margined swaps stand above their maintenance requirement,
 * which answers Undecided when the value is below, level or only a hair above. Each table row
 * builds a book of one swap, feeds it an opening price and compares the answer for a given margin.
 * Separate tests cover a held swap with no fed price and the conversion of a decimal figure to a
 * double.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "backtest/maintenance_estimate.hpp"
#include "decimal_text.hpp"

namespace zarn {
namespace {

using testing::number;

constexpr Codes kSwap{214};

// One swap with a long side of `size` at `entry`, fed the opening price `open`, maintenance rate 0.1.
struct OneSwap {
  double open;
  std::shared_ptr<SymbolData> symbol = std::make_shared<SymbolData>();
  std::shared_ptr<DirectionPositionData> long_side = new_direction_position(kSwap, Direction::Long);
  std::shared_ptr<DirectionPositionData> short_side = new_direction_position(kSwap, Direction::Short);
  // Must stay declared after symbol, since members are initialised in declaration order and this
  // one is built from it.
  InstrumentRecords records{kSwap, symbol, nullptr, nullptr};
  MarginedSwap swap;

  OneSwap(std::string_view size, std::string_view entry, double open_price, bool fed = true) : open(open_price) {
    long_side->size->total = number(size);
    long_side->price = number(entry);
    if (fed) feed_price(*symbol, &open);
    // Holds raw pointers to this object's own records and sides, so a copied OneSwap would still
    // point into the first one.
    swap = MarginedSwap{&records, {long_side.get(), short_side.get()},
                        {long_side->size.get(), short_side->size.get()}, number("0.1"), 0.1, {}, {}};
  }

  Estimate estimate_with(std::string_view margin) {
    Approximated approximate_margin;
    return estimate(std::span(&swap, 1), number(margin), approximate_margin);
  }
};

struct EstimateCase {
  // Becomes part of the generated test's name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  std::string_view size;
  std::string_view entry;
  double open;
  std::string_view margin;
  Estimate expected;
};

// Value = margin + (open - entry) * size against 0.1 * open * size.
const EstimateCase kCases[] = {
    {"nothing_held", "0", "0", 1000, "200", Estimate::NothingHeld},
    {"far_above", "1", "1000", 1000, "200", Estimate::ClearlyAbove},                   // 200 against 100
    {"half_a_unit_above", "1", "1000", 890, "199.5", Estimate::ClearlyAbove},          // 89.5 against 89
    {"below", "1", "1000", 889, "199.5", Estimate::Undecided},                         // 88.5 against 88.9
    {"level", "1", "1000", 900, "190", Estimate::Undecided},                           // 90 against 90
    {"a_millionth_above", "1", "1000", 900, "190.000001", Estimate::Undecided},        // within the margin kept
    {"below_zero", "1", "1000", 700, "199.5", Estimate::Undecided},
};

class EstimateTest : public ::testing::TestWithParam<EstimateCase> {};

TEST_P(EstimateTest, DecidesOnlyTheClearCases) {
  const EstimateCase& c = GetParam();
  OneSwap book(c.size, c.entry, c.open);
  EXPECT_EQ(book.estimate_with(c.margin), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Accounts, EstimateTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Estimate, AHeldSwapWithoutAFedPriceIsLeftToTheExactFigures) {
  // The same figures as far_above, so only the unfed price turns ClearlyAbove into Undecided.
  OneSwap book("1", "1000", 1000, false);
  EXPECT_EQ(book.estimate_with("200"), Estimate::Undecided);
}

TEST(Approximated, MakesTheDoubleAgainOnlyWhenTheFigureChanges) {
  Approximated figure;
  EXPECT_EQ(figure.of(number("12.5")), 12.5);
  EXPECT_EQ(figure.of(number("12.5")), 12.5);
  // A new figure must displace the one converted before, or 12.5 would come back here.
  EXPECT_EQ(figure.of(number("-0.25")), -0.25);
  EXPECT_EQ(figure.of(number("12.50")), 12.5);  // another scale of the same figure
}

}  // namespace
}  // namespace zarn
