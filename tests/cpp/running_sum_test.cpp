/*
 * Checks a total that items can both join and leave against plain addition of the items still
 * present. Results are compared as text, so the number of decimal places counts as well as the
 * value. Where the running total cannot be relied on it is empty, and the caller has to add up the
 * items itself.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decimal_text.hpp"
#include "types/order/running_sum.hpp"

namespace zarn {
namespace {

using testing::number;
using testing::text;

// What adding up `items` from 0 gives, one by one, as a walk over the orders does.
std::string added_up(const std::vector<std::string_view>& items) {
  // The result of add is dereferenced unchecked, so the items passed here must have a sum that
  // fits.
  Decimal sum;
  for (const std::string_view item : items) sum = *add(sum, number(item));
  return text(sum);
}

std::string total_text(const RunningSum& sum) {
  const std::optional<Decimal> total = sum.total();
  return total ? text(*total) : "(walk)";
}

struct ComeAndGoCase {
  const char* name;
  std::vector<std::string_view> added;
  std::vector<std::string_view> removed;
  std::string_view expected;
};

TEST(RunningSum, GivesWhatAddingUpTheItemsPresentGives) {
  // Subtracting alone would not do: 0.5 + 1.25 - 1.25 keeps two places and reads 0.50, while
  // adding up what is left gives 0.5. A zero counts for its places too, so 0.00 remains after the
  // 1 has gone.
  const ComeAndGoCase cases[] = {
      {"none", {}, {}, "0"},
      {"one", {"1.50"}, {}, "1.50"},
      {"largest scale", {"2", "0.125", "1.5"}, {}, "3.625"},
      {"the scale falls with the item that raised it", {"0.5", "1.25"}, {"1.25"}, "0.5"},
      {"all gone", {"0.5", "1.25"}, {"1.25", "0.5"}, "0"},
      {"zeros of a scale", {"0.00", "1"}, {"1"}, "0.00"},
  };
  for (const ComeAndGoCase& test : cases) {
    RunningSum sum;
    for (const std::string_view item : test.added) sum.add(number(item));
    for (const std::string_view item : test.removed) sum.remove(number(item));
    EXPECT_EQ(total_text(sum), test.expected) << test.name;
    std::vector<std::string_view> present = test.added;
    // This drops every item with the same text, so a removed item must occur once in the added
    // list.
    for (const std::string_view item : test.removed) std::erase(present, item);
    EXPECT_EQ(added_up(present), test.expected) << test.name;
  }
}

TEST(RunningSum, CannotVouchForASumThatLostDigitsOrANegativeItem) {
  // The doubt lasts while the items are present; once both are removed the total is given again,
  // as 0.
  const ComeAndGoCase cases[] = {
      // Twice a number of 28 places near the top of 96 bits: the sum at 28 places needs more.
      {"lost digits", {"5.0000000000000000000000000001", "5.0000000000000000000000000001"}, {}, "(walk)"},
      {"negative item", {"1", "-0.5"}, {}, "(walk)"},
      {"until the last item left", {"1", "-0.5"}, {"1", "-0.5"}, "0"},
  };
  for (const ComeAndGoCase& test : cases) {
    RunningSum sum;
    for (const std::string_view item : test.added) sum.add(number(item));
    for (const std::string_view item : test.removed) sum.remove(number(item));
    EXPECT_EQ(total_text(sum), test.expected) << test.name;
  }
}

}  // namespace
}  // namespace zarn
