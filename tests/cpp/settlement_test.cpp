/*
 * Applies fills to one side of a position and its account, then compares the fee and the resulting
 * figures with amounts worked out by hand. Spot fills move cash.total and swap fills move
 * margin.total, while both update the size and average price of the side. Settling works in place
 * on the side and context it is given, so a case builds its own book. A failed settlement must
 * leave that book as it was.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "backtest/settlement.hpp"
#include "decimal_text.hpp"
#include "helpers/decimal/decimal.hpp"

namespace zarn {
namespace {

using testing::number;
using testing::text;

constexpr Codes kSpot{0};
constexpr Codes kSwap{214};
constexpr std::string_view kMax = testing::kMaxDecimal;

// The side a fill acts on, what it holds, and the account around it.
struct Held {
  std::string_view total = "0";
  std::string_view price = "0";
  std::string_view cash = "1000";
  std::string_view margin = "1000";
};

// The context exists from construction, but the side stays null until make_book sets it. The two
// are not linked here; settle receives them separately.
struct Book {
  std::shared_ptr<ContextData> context = std::make_shared<ContextData>();
  std::shared_ptr<DirectionPositionData> side;
};

Book make_book(Codes code, Direction direction, const Held& held) {
  Book book;
  book.context->cash->total = number(held.cash);
  book.context->margin->total = number(held.margin);
  book.side = new_direction_position(code, direction);
  book.side->size->total = number(held.total);
  book.side->price = number(held.price);
  return book;
}

Fill make_fill(Codes code, Direction direction, Side side, std::string_view size, std::string_view price,
               std::string_view rate) {
  return Fill{code, direction, side, number(size), number(price), number(rate)};
}

// "size.total price | cash.total margin.total", scales included.
std::string figures(const Book& book) {
  // The text keeps trailing zeros, so 1099.900 and 1099.9 count as different results.
  return text(book.side->size->total) + " " + text(book.side->price) + " | " + text(book.context->cash->total) + " " +
         text(book.context->margin->total);
}

struct SettleCase {
  const char* name;
  Codes code;
  Direction direction;
  Side side;
  std::string_view size;
  std::string_view price;
  std::string_view rate;
  // Empty braces in a case mean nothing held and 1000 in both accounts.
  Held held;
  std::string_view fee;
  std::string_view after;  // figures(book) after the fill
};

TEST(Settle, EachKindMovesTheSideAndItsAccount) {
  using enum Direction;
  using enum Side;
  // In the averaging spot buy the price is (2 x 40 + 2 x 50) / 4 = 45, though only 2 - 0.002 =
  // 1.998 coins are added. The spot sells bring in 100 - 0.100. Reducing the long by 1 earns 50 -
  // 40 = 10 less 0.0250, giving 1009.9750; closing the short loses 2 x 10 and pays 0.0500, giving
  // 979.9500.
  const SettleCase cases[] = {
      // Spot buy: fee in base units off the coins credited, the whole notional off the cash.
      {"spot buy from empty", kSpot, Long, Buy, "2", "50", "0.001", {}, "0.002", "1.998 50 | 900 1000"},
      {"spot buy averages with the gross size", kSpot, Long, Buy, "2", "50", "0.001", {"2", "40"}, "0.002",
       "3.998 45 | 900 1000"},
      // Spot sell: fee in quote currency off the proceeds.
      {"spot sell of part keeps the price", kSpot, Long, Sell, "2", "50", "0.001", {"3", "40"}, "0.100",
       "1 40 | 1099.900 1000"},
      {"spot sell of the whole holding resets the price", kSpot, Long, Sell, "2", "50", "0.001", {"2", "40"},
       "0.100", "0 0 | 1099.900 1000"},
      // Swap open: only the fee leaves margin.total.
      {"swap open long from empty", kSwap, Long, Buy, "2", "50", "0.0005", {}, "0.0500", "2 50 | 1000 999.9500"},
      {"swap open long averages", kSwap, Long, Buy, "2", "50", "0.0005", {"2", "40"}, "0.0500",
       "4 45 | 1000 999.9500"},
      {"swap open short averages", kSwap, Short, Sell, "2", "50", "0.0005", {"2", "40"}, "0.0500",
       "4 45 | 1000 999.9500"},
      // Swap reduce: the move from the entry price, less the fee, into margin.total.
      {"swap reduce of part keeps the price", kSwap, Long, Sell, "1", "50", "0.0005", {"3", "40"}, "0.0250",
       "2 40 | 1000 1009.9750"},
      {"swap reduce of all resets the price", kSwap, Short, Buy, "2", "50", "0.0005", {"2", "40"}, "0.0500",
       "0 0 | 1000 979.9500"},
  };
  for (const SettleCase& c : cases) {
    SCOPED_TRACE(c.name);
    Book book = make_book(c.code, c.direction, c.held);
    const Result<Decimal> fee =
        settle(make_fill(c.code, c.direction, c.side, c.size, c.price, c.rate), *book.side, *book.context);
    // This has to stop the test on failure, because the fee is dereferenced next.
    ASSERT_TRUE(fee.ok()) << fee.error().message();
    EXPECT_EQ(text(*fee), c.fee);
    EXPECT_EQ(figures(book), c.after);
  }
}

struct RoundTripCase {
  const char* name;
  Direction direction;
  std::string_view entry;
  std::string_view exit;
  std::string_view margin;  // 1000 + the move - both fees
};

TEST(Settle, ASwapRoundTripBooksItsProfitOrLossIntoMargin) {
  using enum Direction;
  // Long winning: 1000 - 0.04 on opening, + 20 for the move, - 0.05 on closing = 1019.91. The
  // opening fee is already taken from the margin, so closing must not charge it again.
  const RoundTripCase cases[] = {
      // fees 0.0005 of 80 and of 100 or 60
      {"long winning", Long, "40", "50", "1019.9100"},
      {"long losing", Long, "40", "30", "979.9300"},
      {"short winning", Short, "40", "30", "1019.9300"},
      {"short losing", Short, "40", "50", "979.9100"},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    Book book = make_book(kSwap, c.direction, {});
    // Direction and side together decide whether a swap fill opens or reduces: a long opens with
    // Buy and closes with Sell, a short the other way round.
    const Side opening = c.direction == Long ? Side::Buy : Side::Sell;
    const Side closing = c.direction == Long ? Side::Sell : Side::Buy;
    ASSERT_TRUE(settle(make_fill(kSwap, c.direction, opening, "2", c.entry, "0.0005"), *book.side, *book.context).ok());
    ASSERT_TRUE(settle(make_fill(kSwap, c.direction, closing, "2", c.exit, "0.0005"), *book.side, *book.context).ok());
    EXPECT_EQ(figures(book), "0 0 | 1000 " + std::string(c.margin));
  }
}

struct OverflowCase {
  const char* name;
  Codes code;
  Direction direction;
  Side side;
  std::string_view price;
  Held held;
};

TEST(Settle, AFigureBeyondDecimalIsAnErrorAndChangesNothing) {
  using enum Direction;
  using enum Side;
  // A size of 2 at kMax overflows the notional by itself. In the second case the notional is only
  // 2, but weighting the held 2 at kMax overflows the average. In the last two the account already
  // stands at kMax and has no room for the gain.
  const OverflowCase cases[] = {
      {"notional", kSwap, Long, Buy, kMax, {}},
      {"averaged price, before the account", kSpot, Long, Buy, "1", {"2", kMax}},
      // The side's new figures fit; only the account's do not.
      {"cash after a sell", kSpot, Long, Sell, "50", {"3", "40", kMax}},
      {"margin after a winning reduce", kSwap, Long, Sell, "50", {"3", "40", "1000", kMax}},
  };
  for (const OverflowCase& c : cases) {
    SCOPED_TRACE(c.name);
    Book book = make_book(c.code, c.direction, c.held);
    const std::string before = figures(book);
    // With a rate of 0 the fee plays no part in the overflow.
    const Result<Decimal> fee =
        settle(make_fill(c.code, c.direction, c.side, "2", c.price, "0"), *book.side, *book.context);
    ASSERT_FALSE(fee.ok());
    EXPECT_EQ(fee.error().message(), "Decimal overflow");
    // New figures must be worked out before any is stored. If the side were written first, the
    // cash case would leave a size of 1 instead of 3.
    EXPECT_EQ(figures(book), before);
  }
}

}  // namespace
}  // namespace zarn
