#include "helpers/exact/spot_costs.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zarn {
namespace {

// Sizes and holdings at 1 digit (unit 10), money at 2 (cents): two buys, a partial sale, the sale that empties.
TEST(SpotCosts, APartialSaleTakesTheRoundedShareAndTheLastTakesTheRest) {
  const std::vector<SpotFill> fills = {
      {true, 10, 0, 10, 1000, 1000},    // 1 coin for 10.00
      {true, 20, 10, 30, 2001, 2001},   // 2 coins for 20.01: 3 coins cost 30.01
      {false, 10, 30, 20, 0, 1500},     // 1 of 3 sold for 15.00: share 30.01 / 3 = 10.0033… → 10.00
      {false, 20, 20, 0, 0, 1800},      // the rest, 20.01, for 18.00
  };
  const auto costs = spot_costs(fills, 10, 10);
  ASSERT_TRUE(costs);
  EXPECT_EQ(costs->realised, (std::vector<i128>{0, 0, 500, -201}));
  EXPECT_EQ(costs->costs, (std::vector<i128>{1000, 3001, 2001, 0}));
}

TEST(SpotCosts, HalvesRoundToEven) {
  // 1 of 2 coins sold: 0.05 / 2 = 0.025 → 0.02; 0.07 / 2 = 0.035 → 0.04; a negative cost floors as Python does.
  for (const auto& [cost, share] : std::vector<std::pair<i128, i128>>{{5, 2}, {7, 4}, {-5, -2}, {-7, -4}}) {
    const std::vector<SpotFill> fills = {{true, 2, 0, 2, cost, cost}, {false, 1, 2, 1, 0, 0}};
    const auto costs = spot_costs(fills, 1, 1);
    ASSERT_TRUE(costs);
    EXPECT_EQ(costs->realised[1], -share) << static_cast<long long>(cost);
  }
}

TEST(SpotCosts, FiguresBeyond128BitsOrASaleOfNothingAreLeftToTheCaller) {
  const i128 huge = i128{1} << 120;
  EXPECT_FALSE(spot_costs(std::vector<SpotFill>{{true, 1, 0, 1, huge, 0}, {false, 1, 1 << 20, 1, 0, 0}}, 1 << 10,
                          1));
  EXPECT_FALSE(spot_costs(std::vector<SpotFill>{{true, 1, 0, 1, 5, 5}, {false, 1, 0, 1, 0, 0}}, 1, 1));
  EXPECT_TRUE(spot_costs(std::vector<SpotFill>{}, 1, 1));
}

}  // namespace
}  // namespace zarn
