/*
 * Tests the account refresh, flush, and the valuation of single sides and positions beneath it.
 * Small tables of text describe an account, make_context turns them into a ContextData, flush
 * works out the derived figures, and these are mostly compared as text, so that 0 and 0.00 count
 * as different. The first tests call the valuation functions directly and the next ones refresh
 * whole accounts. The FlushSkipping tests refresh one context repeatedly and change it in between,
 * under a process-wide flush mode that their fixture sets before and restores after each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "context/flush.hpp"
#include "decimal_text.hpp"
#include "helpers/decimal/decimal.hpp"
#include "types/base/codes.hpp"
#include "types/position/position.hpp"

namespace zarn {
namespace {

using testing::number;
using testing::text;

// Codes 0 and 1 act as spot pairs, 214 and 215 as swaps. The kind decides whether an order that
// adds holds back cash or margin. The check's messages further down name kSwap as BTC_SWAP, so
// another value here would break them.
constexpr Codes kSpot{0};
constexpr Codes kOtherSpot{1};
constexpr Codes kSwap{214};
constexpr Codes kOtherSwap{215};
// The largest Decimal, for forcing overflow: neither its double nor its distance from its own
// negative can be represented.
constexpr std::string_view kMax = testing::kMaxDecimal;

// ---- Building an account by hand -------------------------------------------------------------------------------

struct Instrument {
  Codes code;
  std::string_view lever = "1";
  // A last price of 0 means that there is no price yet, so an instrument given by its code alone
  // has leverage 1 and no price.
  std::string_view last_price = "0";
};

// What one side of a position holds at the start. The price is the entry price, from which both
// the P&L and the held margin are worked out.
struct Holding {
  Codes code;
  Direction direction;
  std::string_view total;
  std::string_view price;
};

// An order as it is to stand in its instrument's map. The defaults make it live and unfilled. A
// deal_size above 0 leaves only the rest open: size 3 with 1 dealt holds back what an order of 2
// would.
struct Placed {
  std::string_view id;
  Codes code;
  Direction direction;
  Side side;
  std::string_view size;
  std::string_view price;
  OrderStatus status = OrderStatus::Pending;
  std::string_view deal_size = "0";
};

// The defaults let a test name just the members it cares about, in the order declared here, as
// designated initialisers require. The texts are views, so they must outlive the call that builds
// the context, which literals do.
struct Account {
  std::string_view cash = "1000";
  std::string_view margin = "1000";
  std::vector<Instrument> instruments = {};
  std::vector<Holding> holdings = {};
  std::vector<Placed> orders = {};
};

// The code must be one of the account's instruments, since the lookup result is dereferenced
// directly. The reference is mutable even from a const context, because the const does not reach
// through the pointers; the tests use this to change a position between refreshes.
PositionData& position_of(const ContextData& context, Codes code) {
  return *find_symbol(*context.symbols, code)->position;
}

// Gives the side itself, not a copy, so that holdings can be written through it and figures read
// back after a refresh.
DirectionPositionData& side_of(const ContextData& context, Codes code, Direction direction) {
  PositionData& position = position_of(context, code);
  return direction == Direction::Long ? *position.long_side : *position.short_side;
}

// The order must still be in the map. Orders already taken out are inspected through the pointer
// that remove_order returned.
const OrderData& order_of(const ContextData& context, Codes code, std::string_view id) {
  return *find_order(*position_of(context, code).orders, std::string(id));
}

// Fills in what order entry would know and leaves the frozen figures to the refresh. The scale of
// the texts carries through: a size of 2.0 at a price of 50.00 later freezes 100.000, not 100.
std::shared_ptr<OrderData> make_order(const Placed& placed) {
  auto order = std::make_shared<OrderData>();
  order->id = std::string(placed.id);
  order->code = placed.code;
  order->direction = placed.direction;
  order->side = placed.side;
  order->status = placed.status;
  order->size = number(placed.size);
  order->price = number(placed.price);
  order->deal_size = number(placed.deal_size);
  return order;
}

// Sets inputs only; frozen, available and P&L figures come from a later flush. Instruments have to
// be inserted first, because the holdings and orders look up their position by code.
std::shared_ptr<ContextData> make_context(const Account& account) {
  auto context = std::make_shared<ContextData>();
  context->cash->total = number(account.cash);
  context->margin->total = number(account.margin);
  for (const Instrument& instrument : account.instruments) {
    auto symbol = std::make_shared<SymbolData>();
    symbol->code = instrument.code;
    symbol->last_price = number(instrument.last_price);
    symbol->position = new_position(instrument.code, number(instrument.lever));
    context->symbols->symbols.insert(instrument.code, std::move(symbol));
  }
  for (const Holding& holding : account.holdings) {
    // Both sides exist as soon as new_position has run, so a holding only fills in its total and
    // price. A second holding for the same code and direction would replace the first, not add to
    // it.
    DirectionPositionData& side = side_of(*context, holding.code, holding.direction);
    side.size->total = number(holding.total);
    side.price = number(holding.price);
  }
  for (const Placed& placed : account.orders) insert_order(*position_of(*context, placed.code).orders, make_order(placed));
  return context;
}

// For accounts whose refresh must succeed. A failure marks the test as failed but the context is
// still returned, since EXPECT does not stop the test. The error is read only when the check
// fails, so it is not asked of a successful status.
std::shared_ptr<ContextData> flushed(const Account& account) {
  auto context = make_context(account);
  const Status status = flush(*context);
  EXPECT_TRUE(status.ok()) << status.error().message();
  return context;
}

// What the refresh writes to a position and its sides, as text, so that scales count too: "position <pnl>
// <frozen_cash> <frozen_margin>", then per side " | side <pnl> <frozen_margin> <size.frozen> <size.avail>".
std::string position_figures(const PositionData& position) {
  std::string figures =
      "position " + text(position.pnl) + " " + text(position.frozen_cash) + " " + text(position.frozen_margin);
  // Long comes before short, and the expected texts rely on it. Long 2 at 100 on a swap at 5x,
  // last priced 90, reads "position -20 0 40 | side -20 40 0 2 | side 0 0 0 0".
  for (const DirectionPositionData* side : {position.long_side.get(), position.short_side.get()}) {
    figures += " | side " + text(side->pnl) + " " + text(side->frozen_margin) + " " + text(side->size->frozen) + " " +
               text(side->size->avail);
  }
  return figures;
}

// Every figure the refresh writes.
std::vector<std::string> derived_figures(const ContextData& context) {
  // The account's own figures come first, then each position followed by its orders in the order
  // the maps are walked. Two lists from the same unchanged account therefore line up entry by
  // entry.
  std::vector<std::string> figures = {
      "pnl " + text(context.pnl),
      "cash " + text(context.cash->frozen) + " " + text(context.cash->avail),
      "margin " + text(context.margin->frozen) + " " + text(context.margin->avail),
  };
  for (const auto& [code, symbol] : context.symbols->symbols) {
    const PositionData& position = *symbol->position;
    figures.push_back(position_figures(position));
    for (const auto& [id, order] : position.orders->orders) {
      figures.push_back("order " + id + " " + text(order->frozen_cash) + " " + text(order->frozen_margin));
    }
  }
  return figures;
}

// ---- Positions ---------------------------------------------------------------------------------------------------

std::shared_ptr<DirectionPositionData> holding_side(Codes code, Direction direction, std::string_view total,
                                                    std::string_view price) {
  // The side belongs to no account until a test puts it into a position, so the valuation of one
  // side can be tested without a whole context.
  auto side = new_direction_position(code, direction);
  side->size->total = number(total);
  side->price = number(price);
  return side;
}

// The zeros are compared as text and so must have no decimal places; later tests expect the same
// plain 0 from an instrument on which nothing happens.
TEST(PositionFlushNew, StartsEmptyWithBothSidesAndAnOrderMap) {
  const auto position = new_position(kSwap, number("5"));
  EXPECT_EQ(position->code, kSwap);
  EXPECT_EQ(text(position->lever), "5");
  EXPECT_EQ(position->orders->orders.size(), 0u);
  for (const Decimal figure : {position->pnl, position->frozen_cash, position->frozen_margin}) {
    EXPECT_EQ(text(figure), "0");
  }
  // Stops the test on a missing side, because the lines below dereference both.
  ASSERT_NE(position->long_side, nullptr);
  ASSERT_NE(position->short_side, nullptr);
  // Each side needs a size object of its own. If they shared one, a total written to the long side
  // would also appear on the short side.
  EXPECT_NE(position->long_side->size, position->short_side->size);
  const std::pair<const DirectionPositionData*, Direction> sides[] = {{position->long_side.get(), Direction::Long},
                                                                     {position->short_side.get(), Direction::Short}};
  for (const auto& [side, direction] : sides) {
    EXPECT_EQ(side->code, kSwap);
    EXPECT_EQ(side->direction, direction);
    for (const Decimal figure : {side->price, side->pnl, side->frozen_margin, side->size->total, side->size->avail,
                                 side->size->frozen}) {
      EXPECT_EQ(text(figure), "0");
    }
  }
}

// The expected text is checked against both the returned figure and the one stored in the side.
struct SidePnlCase {
  const char* name;
  Direction direction;
  std::string_view total;
  std::string_view price;
  std::string_view last_price;
  std::string_view expected;
};

// A long side is worth (last - price) * total and a short side (price - last) * total: 2 at 100,
// last at 90, gives -20 and 20. The scales of the factors add up, so (101 - 100.5) * 2.0 = 0.5 *
// 2.0 = 1.00. With nothing held or no last price the result is a plain 0, whatever the scale of
// the zero that caused it.
TEST(PositionFlushPnl, ValuesTheHeldSideAtTheLastPrice) {
  using enum Direction;
  const SidePnlCase cases[] = {
      {"long loses below its price", Long, "2", "100", "90", "-20"},
      {"short gains below its price", Short, "2", "100", "90", "20"},
      {"scales of the difference and the total add up", Long, "2.0", "100.5", "101", "1.00"},
      {"short at fractional figures", Short, "2.0", "100.5", "101", "-1.00"},
      {"at its own price the formula still gives the scale", Long, "2", "100.0", "100", "0.0"},
      {"nothing held is 0 whatever the price", Long, "0", "100", "90", "0"},
      {"nothing held at a fractional zero is 0", Short, "0.00", "100", "90", "0"},
      {"no last price is 0", Long, "2", "100", "0", "0"},
      {"no last price at a fractional zero is 0", Short, "2", "100", "0.00", "0"},
  };
  for (const SidePnlCase& test : cases) {
    const auto side = holding_side(kSwap, test.direction, test.total, test.price);
    // A leftover that the call must overwrite, also where the result is 0. A side valued on its
    // own loses its old P&L when there is no price; the call for a whole position treats its sides
    // differently, as tested further down.
    side->pnl = number("7");
    const Result<Decimal> pnl = flush_pnl(*side, number(test.last_price));
    ASSERT_TRUE(pnl.ok()) << test.name << ": " << pnl.error().message();
    EXPECT_EQ(text(*pnl), test.expected) << test.name;
    EXPECT_EQ(text(side->pnl), test.expected) << test.name;
  }
}

// The difference is kMax - (-kMax), twice the largest value, so it is already out of range before
// the total of 1 plays a part. The error comes back through the Result instead of a wrapped or
// clipped figure.
TEST(PositionFlushPnl, ReportsAnOverflowingDifference) {
  const auto side = holding_side(kSwap, Direction::Long, "1", "-" + std::string(kMax));
  const Result<Decimal> pnl = flush_pnl(*side, number(kMax));
  ASSERT_FALSE(pnl.ok());
  EXPECT_EQ(pnl.error().message(), "Decimal overflow");
}

struct SideMarginCase {
  const char* name;
  Codes code;
  std::string_view total;
  std::string_view price;
  std::string_view lever;
  std::string_view expected;
};

// For a swap the margin is total * price / leverage: 2 * 100 / 5 = 40. The quotient keeps the
// scale of the product, as in 200.00 / 5 = 40.00, and gains digits only when the division needs
// them: 10 / 3 runs on until no more fit. Spot gives 0 at any leverage tried here. Nothing held
// gives 0 without dividing, which is why leverage 0 is no error then.
TEST(PositionFlushFrozenMargin, HoldsTheHeldValueOverTheLeverage) {
  const SideMarginCase cases[] = {
      {"swap", kSwap, "2", "100", "5", "40"},
      {"spot never holds margin", kSpot, "2", "100", "5", "0"},
      {"spot at leverage 1", kSpot, "2", "100", "1", "0"},
      {"nothing held", kSwap, "0", "100", "5", "0"},
      {"nothing held at leverage 0 divides nothing", kSwap, "0", "100", "0", "0"},
      {"average price", kSwap, "4", "45", "5", "36"},
      {"scale of the product kept", kSwap, "2", "100.00", "5", "40.00"},
      {"digits added until exact", kSwap, "4", "45.5", "5", "36.4"},
      {"digits added until out of room", kSwap, "1", "10", "3", "3.3333333333333333333333333333"},
  };
  for (const SideMarginCase& test : cases) {
    const auto side = holding_side(test.code, Direction::Long, test.total, test.price);
    // Starts from a wrong figure, to show that the result is stored in the side as well as
    // returned.
    side->frozen_margin = number("7");
    const Result<Decimal> margin = flush_frozen_margin(*side, number(test.lever));
    ASSERT_TRUE(margin.ok()) << test.name << ": " << margin.error().message();
    EXPECT_EQ(text(*margin), test.expected) << test.name;
    EXPECT_EQ(text(side->frozen_margin), test.expected) << test.name;
  }
}

// The counterpart of the leverage 0 case above: here 2 * 100 = 200 has to be divided, so the error
// of the division is passed on to the caller.
TEST(PositionFlushFrozenMargin, ReportsALeverageOfZeroWithSomethingHeld) {
  const auto side = holding_side(kSwap, Direction::Short, "2", "100");
  const Result<Decimal> margin = flush_frozen_margin(*side, Decimal());
  ASSERT_FALSE(margin.ok());
  EXPECT_EQ(margin.error().message(), "Division by zero");
}

// The long side gives (90 - 100) * 2 = -20 and the short side (80.5 - 90) * 1 = -9.5, together
// -29.5. One call stores the figures of both sides and of the position.
TEST(PositionFlushPosition, SumsBothSidesAtTheLastPrice) {
  const auto position = new_position(kSwap, number("5"));
  position->long_side = holding_side(kSwap, Direction::Long, "2", "100");
  position->short_side = holding_side(kSwap, Direction::Short, "1", "80.5");
  const Result<Decimal> pnl = flush_pnl(*position, number("90"));
  ASSERT_TRUE(pnl.ok()) << pnl.error().message();
  EXPECT_EQ(text(*pnl), "-29.5");
  EXPECT_EQ(text(position->pnl), "-29.5");
  EXPECT_EQ(text(position->long_side->pnl), "-20");
  EXPECT_EQ(text(position->short_side->pnl), "-9.5");
}

struct BothSidesCase {
  const char* name;
  std::string_view long_total, long_price, short_total, short_price, last_price;
  std::string_view expected;
};

// The position's figure is the sum of its sides' digit for digit, whether one side holds nothing or both hold.
TEST(PositionFlushPosition, TheSumIsThatOfTheSidesAtEveryScaleAndSign) {
  // With long 1 at 90.5 and short 2 at 91, last at 95, the sides give 4.5 and -8, hence -3.5. With
  // a long side of 2 at 100.5 alone, last at 90.25, the result is -10.25 * 2 = -20.50, and the
  // empty short side must not cost it the trailing zero.
  const BothSidesCase cases[] = {
      {"long only, of many places", "3", "100.0000000000001", "0", "0", "109.545793246318", "28.6373797389537"},
      {"long only, losing", "2", "100.5", "0", "0", "90.25", "-20.50"},
      {"long only, at its own price", "2", "100.0", "0", "0", "100", "0.0"},
      {"short only, gaining", "0", "0", "1.5", "100", "90.125", "14.8125"},
      {"short only, at its own price", "0", "0", "2", "100.00", "100", "0.00"},
      {"both, cancelling out", "1", "90", "1", "90", "95", "0"},
      {"both, of different scales", "1", "90.5", "2", "91", "95", "-3.5"},
      {"nothing held", "0", "0", "0", "0", "95", "0"},
  };
  for (const BothSidesCase& test : cases) {
    const auto position = new_position(kSwap, number("5"));
    position->long_side = holding_side(kSwap, Direction::Long, test.long_total, test.long_price);
    position->short_side = holding_side(kSwap, Direction::Short, test.short_total, test.short_price);
    const Result<Decimal> pnl = flush_pnl(*position, number(test.last_price));
    ASSERT_TRUE(pnl.ok()) << test.name << ": " << pnl.error().message();
    // Adding the stored sides again gives a second reference beside the expected text. It matters
    // most when one side is empty: 0.0 + 0 is 0.0, so a shortcut that returned a plain 0 there
    // would be noticed.
    const Result<Decimal> sum = add(position->long_side->pnl, position->short_side->pnl);
    ASSERT_TRUE(sum.ok()) << test.name;
    EXPECT_EQ(text(*pnl), text(*sum)) << test.name;
    EXPECT_EQ(text(*pnl), test.expected) << test.name;
    EXPECT_EQ(text(position->pnl), test.expected) << test.name;
  }
}

// Without a price the position's own P&L becomes 0 while its sides keep what they had, here 7 and
// -3.5. After this, the position's figure is no longer the sum of its sides. A price of 0.0 counts
// as no price just as 0 does.
TEST(PositionFlushPosition, NoLastPriceGivesZeroAndLeavesTheSides) {
  const auto position = new_position(kSwap, number("5"));
  position->long_side = holding_side(kSwap, Direction::Long, "2", "100");
  position->long_side->pnl = number("7");
  position->short_side->pnl = number("-3.5");
  position->pnl = number("3.5");
  const Result<Decimal> pnl = flush_pnl(*position, number("0.0"));
  ASSERT_TRUE(pnl.ok()) << pnl.error().message();
  EXPECT_EQ(text(*pnl), "0");
  EXPECT_EQ(text(position->pnl), "0");
  EXPECT_EQ(text(position->long_side->pnl), "7");
  EXPECT_EQ(text(position->short_side->pnl), "-3.5");
}

// ---- The account refresh ---------------------------------------------------------------------------------------

TEST(FlushWithoutOrders, FreezesOnlyTheHeldMargin) {
  // The swap's sides hold 2 * 100 / 5 = 40 and 1 * 80 / 5 = 16 of margin, while the spot holding
  // needs none. The cash and margin totals are written with two places to show that the available
  // figures keep that scale.
  const auto context = flushed({
      .cash = "1000.00",
      .margin = "1000.00",
      .instruments = {{kSpot, "1", "12"}, {kSwap, "5", "90"}},
      .holdings = {{kSpot, Direction::Long, "3", "10"},
                   {kSwap, Direction::Long, "2", "100"},
                   {kSwap, Direction::Short, "1", "80"}},
  });
  EXPECT_EQ(text(context->cash->frozen), "0");
  EXPECT_EQ(text(context->cash->avail), "1000.00");
  for (const Codes code : {kSpot, kSwap}) {
    for (const Direction direction : {Direction::Long, Direction::Short}) {
      const VolumeData& size = *side_of(*context, code, direction).size;
      // The frozen size counts what open orders add, not what is held, so without orders the whole
      // total stays available.
      EXPECT_EQ(text(size.frozen), "0");
      EXPECT_EQ(text(size.avail), text(size.total));
    }
    EXPECT_EQ(text(position_of(*context, code).frozen_cash), "0");
  }
  EXPECT_EQ(text(position_of(*context, kSpot).frozen_margin), "0");
  EXPECT_EQ(text(side_of(*context, kSwap, Direction::Long).frozen_margin), "40");
  EXPECT_EQ(text(side_of(*context, kSwap, Direction::Short).frozen_margin), "16");
  EXPECT_EQ(text(position_of(*context, kSwap).frozen_margin), "56");
  EXPECT_EQ(text(context->margin->frozen), "56");
  EXPECT_EQ(text(context->pnl), "-24");  // spot +6, swap -20 - 10
  EXPECT_EQ(text(context->margin->avail), "914.00");  // 1000.00 - 56 - 30
}

// With no instruments there is nothing to add up: the sums are a plain 0, and the totals pass into
// the available figures with their scale unchanged.
TEST(FlushWithoutOrders, EmptyAccountKeepsItsTotals) {
  const auto context = flushed({.cash = "1000.50", .margin = "250"});
  EXPECT_EQ(text(context->pnl), "0");
  EXPECT_EQ(text(context->cash->frozen), "0");
  EXPECT_EQ(text(context->cash->avail), "1000.50");
  EXPECT_EQ(text(context->margin->frozen), "0");
  EXPECT_EQ(text(context->margin->avail), "250");
}

// The account has just this one order and no holding, so the order's frozen cash and margin are
// also what its position and the whole account must show.
struct OrderCase {
  const char* name;
  Instrument instrument;
  Placed order;
  std::string_view order_frozen_cash;
  std::string_view order_frozen_margin;
  std::string_view long_frozen;
  std::string_view short_frozen;
};

// Pending and New orders count, Cancel and Complete ones do not, and an order holds something back
// only if it adds to a position. A spot buy freezes open size * price in cash: 3 at 50 with 1
// dealt leaves 2 * 50 = 100. A swap order that opens, a long buy or a short sell, freezes that
// value over the leverage in margin: 2 * 50 / 5 = 20. Orders that reduce freeze neither money nor
// size.
TEST(FlushOrders, HoldBackWhatTheLiveOrdersThatAddNeed) {
  using enum Direction;
  using enum Side;
  using enum OrderStatus;
  const Instrument spot{kSpot, "1", "60"};
  const Instrument swap{kSwap, "5", "60"};
  const Instrument swap_3x{kSwap, "3", "60"};
  const OrderCase cases[] = {
      {"pending spot buy", spot, {"a", kSpot, Long, Buy, "2", "50"}, "100", "0", "2", "0"},
      {"new spot buy", spot, {"a", kSpot, Long, Buy, "2", "50", New}, "100", "0", "2", "0"},
      {"spot buy at scaled figures", spot, {"a", kSpot, Long, Buy, "2.0", "50.00"}, "100.000", "0", "2.0", "0"},
      {"open size of a spot buy", spot, {"a", kSpot, Long, Buy, "3", "50", Pending, "1"}, "100", "0", "2", "0"},
      {"spot sell", spot, {"a", kSpot, Long, Sell, "2", "50"}, "0", "0", "0", "0"},
      {"spot buy no longer live", spot, {"a", kSpot, Long, Buy, "2", "50", Cancel}, "0", "0", "0", "0"},
      {"spot buy filled", spot, {"a", kSpot, Long, Buy, "2", "50", Complete, "2"}, "0", "0", "0", "0"},
      {"swap long open", swap, {"a", kSwap, Long, Buy, "2", "50"}, "0", "20", "2", "0"},
      {"swap short open", swap, {"a", kSwap, Short, Sell, "2", "50", New}, "0", "20", "0", "2"},
      {"swap long reduce", swap, {"a", kSwap, Long, Sell, "2", "50"}, "0", "0", "0", "0"},
      {"swap short reduce", swap, {"a", kSwap, Short, Buy, "2", "50"}, "0", "0", "0", "0"},
      {"swap open no longer live", swap, {"a", kSwap, Long, Buy, "2", "50", Cancel}, "0", "0", "0", "0"},
      {"swap open at scaled figures", swap, {"a", kSwap, Long, Buy, "2.0", "50.00"}, "0", "20.000", "2.0", "0"},
      {"swap open over a leverage that does not divide", swap_3x, {"a", kSwap, Long, Buy, "1", "10"}, "0",
       "3.3333333333333333333333333333", "1", "0"},
  };
  for (const OrderCase& test : cases) {
    const auto context = flushed({.instruments = {test.instrument}, .orders = {test.order}});
    const Codes code = test.instrument.code;
    const OrderData& order = order_of(*context, code, "a");
    const PositionData& position = position_of(*context, code);
    EXPECT_EQ(text(order.frozen_cash), test.order_frozen_cash) << test.name;
    EXPECT_EQ(text(order.frozen_margin), test.order_frozen_margin) << test.name;
    EXPECT_EQ(text(position.frozen_cash), test.order_frozen_cash) << test.name;
    EXPECT_EQ(text(position.frozen_margin), test.order_frozen_margin) << test.name;
    EXPECT_EQ(text(context->cash->frozen), test.order_frozen_cash) << test.name;
    EXPECT_EQ(text(context->margin->frozen), test.order_frozen_margin) << test.name;
    // Nothing is held, so what the orders add is taken straight off the available size.
    const VolumeData& long_size = *position.long_side->size;
    const VolumeData& short_size = *position.short_side->size;
    EXPECT_EQ(text(long_size.frozen), test.long_frozen) << test.name;
    EXPECT_EQ(text(short_size.frozen), test.short_frozen) << test.name;
    // The available size is not stopped at zero: 0 held less 2 frozen is -2.
    EXPECT_EQ(long_size.avail, number(test.long_frozen).negate()) << test.name;
    EXPECT_EQ(short_size.avail, number(test.short_frozen).negate()) << test.name;
  }
}

TEST(FlushOrders, PendingSpotBuyHoldsBackCashAndSize) {
  const auto context = flushed({
      .instruments = {{kSpot, "1", "55"}},
      .holdings = {{kSpot, Direction::Long, "5", "40"}},
      .orders = {{"buy", kSpot, Direction::Long, Side::Buy, "2", "50"}},
  });
  // The order's own price counts, 2 * 50 = 100, not the last price of 55.
  EXPECT_EQ(text(order_of(*context, kSpot, "buy").frozen_cash), "100");
  EXPECT_EQ(text(position_of(*context, kSpot).frozen_cash), "100");
  EXPECT_EQ(text(context->cash->frozen), "100");
  EXPECT_EQ(text(context->cash->avail), "900");
  const VolumeData& size = *side_of(*context, kSpot, Direction::Long).size;
  EXPECT_EQ(text(size.frozen), "2");
  // A buy lowers the available size of what is already held: 5 - 2 = 3.
  EXPECT_EQ(text(size.avail), "3");
  // Unrealised spot P&L is not cash.
  EXPECT_EQ(text(context->pnl), "75");
}

// The holding needs 4 * 45 / 5 = 36 at its entry price and the opening order 2 * 50 / 5 = 20 at
// its own price. The side carries only the 36; the position adds the order's share to make 56.
TEST(FlushOrders, SwapOpenAndHoldingAddUpToThePositionMargin) {
  const auto context = flushed({
      .instruments = {{kSwap, "5", "50"}},
      .holdings = {{kSwap, Direction::Long, "4", "45"}},
      .orders = {{"open", kSwap, Direction::Long, Side::Buy, "2", "50"},
                 {"reduce", kSwap, Direction::Long, Side::Sell, "1", "60"}},
  });
  EXPECT_EQ(text(order_of(*context, kSwap, "open").frozen_margin), "20");
  EXPECT_EQ(text(order_of(*context, kSwap, "reduce").frozen_margin), "0");
  EXPECT_EQ(text(side_of(*context, kSwap, Direction::Long).frozen_margin), "36");
  EXPECT_EQ(text(position_of(*context, kSwap).frozen_margin), "56");
  EXPECT_EQ(text(context->margin->frozen), "56");
  EXPECT_EQ(text(context->pnl), "20");
  EXPECT_EQ(text(context->margin->avail), "964");  // 1000 - 56 + 20
  const VolumeData& size = *side_of(*context, kSwap, Direction::Long).size;
  // Only the opening order's 2 are frozen. The reducing order for 1 is left out, so 4 - 2 = 2 stay
  // available.
  EXPECT_EQ(text(size.frozen), "2");
  EXPECT_EQ(text(size.avail), "2");
}

// A sum takes the largest scale among its terms, at each level. The two swap orders need 1 * 3 / 2
// = 1.5 and 0.5 * 4 / 2 = 1.0, the other swap 1 * 2.0 / 4 = 0.5, which makes 3.0 and not 3 for the
// account. The cash of 21.50 and 0.125 likewise makes 21.625.
TEST(FlushOrders, SumsAcrossOrdersAndInstrumentsTakeTheLargestScale) {
  using enum Direction;
  using enum Side;
  const auto context = flushed({
      .cash = "1000",
      .margin = "1000",
      .instruments = {{kSpot, "1", "10"}, {kSwap, "2", "10"}, {kOtherSpot, "1", "3"}, {kOtherSwap, "4", "10"}},
      .orders = {{"a", kSpot, Long, Buy, "1.5", "10"},
                 {"b", kSpot, Long, Buy, "2", "3.25"},
                 {"c", kOtherSpot, Long, Buy, "1", "0.125"},
                 {"d", kSwap, Long, Buy, "1", "3"},
                 {"e", kSwap, Short, Sell, "0.5", "4"},
                 {"f", kOtherSwap, Short, Sell, "1", "2.0"}},
  });
  EXPECT_EQ(text(position_of(*context, kSpot).frozen_cash), "21.50");  // 15.0 + 6.50
  EXPECT_EQ(text(position_of(*context, kOtherSpot).frozen_cash), "0.125");
  EXPECT_EQ(text(context->cash->frozen), "21.625");
  EXPECT_EQ(text(context->cash->avail), "978.375");
  EXPECT_EQ(text(position_of(*context, kSwap).frozen_margin), "2.5");  // 1.5 + 1.0
  EXPECT_EQ(text(position_of(*context, kOtherSwap).frozen_margin), "0.5");
  EXPECT_EQ(text(context->margin->frozen), "3.0");
  EXPECT_EQ(text(context->margin->avail), "997.0");
  EXPECT_EQ(text(side_of(*context, kSwap, Short).size->frozen), "0.5");
}

// The refresh finds orders through the map of their position, so taking one out is enough to stop
// it counting. The first refresh sees 2 * 50 + 1 * 10 = 110 of cash and 2 * 50 / 5 = 20 of margin;
// the second must be back at zero.
TEST(FlushOrders, OrdersOutOfTheMapAreNotCounted) {
  using enum Direction;
  using enum Side;
  const auto context = make_context({
      .instruments = {{kSpot, "1", "50"}, {kSwap, "5", "50"}},
      .orders = {{"filled", kSpot, Long, Buy, "2", "50"},
                 {"cancelled", kSpot, Long, Buy, "1", "10"},
                 {"cancelled swap", kSwap, Long, Buy, "2", "50"}},
  });
  ASSERT_TRUE(flush(*context).ok());
  EXPECT_EQ(text(context->cash->frozen), "110");
  EXPECT_EQ(text(context->margin->frozen), "20");

  // As matching and cancellation leave them: a fill clears the frozen figures, a cancellation keeps them.
  const auto filled = remove_order(*position_of(*context, kSpot).orders, "filled");
  filled->status = OrderStatus::Complete;
  filled->deal_size = filled->size;
  filled->frozen_cash = Decimal();
  const auto cancelled = remove_order(*position_of(*context, kSpot).orders, "cancelled");
  cancelled->status = OrderStatus::Cancel;
  const auto cancelled_swap = remove_order(*position_of(*context, kSwap).orders, "cancelled swap");
  cancelled_swap->status = OrderStatus::Cancel;

  ASSERT_TRUE(flush(*context).ok());
  EXPECT_EQ(text(position_of(*context, kSpot).frozen_cash), "0");
  EXPECT_EQ(text(position_of(*context, kSwap).frozen_margin), "0");
  EXPECT_EQ(text(context->cash->frozen), "0");
  EXPECT_EQ(text(context->cash->avail), "1000");
  EXPECT_EQ(text(context->margin->frozen), "0");
  EXPECT_EQ(text(side_of(*context, kSpot, Long).size->frozen), "0");
  EXPECT_EQ(text(side_of(*context, kSwap, Long).size->frozen), "0");
  EXPECT_EQ(text(filled->frozen_cash), "0");
  // These are still the figures of the first refresh: the second one did not write to orders
  // outside the map, so a cancelled order shows what it last held back.
  EXPECT_EQ(text(cancelled->frozen_cash), "10");
  EXPECT_EQ(text(cancelled_swap->frozen_margin), "20");
}

// The account's P&L covers spot and swap, but only the swap part is added to the available margin,
// and neither part to the available cash. The second spot pair gives (101.25 - 100) * 0.5 = 0.625,
// which sets the scale of the total.
TEST(FlushPnl, SumsSpotAndSwapAndCreditsOnlySwapToMargin) {
  using enum Direction;
  const auto context = flushed({
      .cash = "1000",
      .margin = "1000.00",
      .instruments = {{kSwap, "5", "90.5"}, {kSpot, "1", "12"}, {kOtherSpot, "1", "101.25"}},
      .holdings = {{kSpot, Long, "3", "10"},
                   {kOtherSpot, Long, "0.5", "100"},
                   {kSwap, Long, "2", "100"},
                   {kSwap, Short, "1", "80"}},
  });
  EXPECT_EQ(text(position_of(*context, kSpot).pnl), "6");
  EXPECT_EQ(text(position_of(*context, kOtherSpot).pnl), "0.625");
  EXPECT_EQ(text(position_of(*context, kSwap).pnl), "-29.5");  // -19.0 - 10.5
  EXPECT_EQ(text(side_of(*context, kSpot, Short).pnl), "0");
  EXPECT_EQ(text(context->pnl), "-22.875");                   // 6.625 - 29.5
  EXPECT_EQ(text(context->cash->avail), "1000");
  EXPECT_EQ(text(context->margin->frozen), "56");
  EXPECT_EQ(text(context->margin->avail), "914.50");  // 1000.00 - 56 - 29.5
}

TEST(FlushPnl, NoLastPriceGivesNoPnlButTheFullMargin) {
  const auto context = flushed({
      .instruments = {{kSwap, "5", "50"}},
      .holdings = {{kSwap, Direction::Long, "4", "45"}},
  });
  EXPECT_EQ(text(context->margin->avail), "984");  // 1000 - 36 + 20

  // Taking the price away after a good refresh shows which figures depend on it. The P&L goes to
  // 0, while the margin stays at 4 * 45 / 5 = 36, because it is worked out from the entry price.
  find_symbol(*context->symbols, kSwap)->last_price = Decimal();
  ASSERT_TRUE(flush(*context).ok());
  EXPECT_EQ(text(position_of(*context, kSwap).pnl), "0");
  EXPECT_EQ(text(context->pnl), "0");
  EXPECT_EQ(text(side_of(*context, kSwap, Direction::Long).pnl), "20");  // the side keeps its last figure
  EXPECT_EQ(text(position_of(*context, kSwap).frozen_margin), "36");
  EXPECT_EQ(text(context->margin->frozen), "36");
  EXPECT_EQ(text(context->margin->avail), "964");
}

// A repeated refresh must neither add to its earlier sums nor change a scale. The account mixes a
// quotient by 3 that does not end, a held instrument without a price, and orders that add beside
// orders that reduce.
TEST(FlushRepeat, NothingChangedGivesIdenticalFigures) {
  using enum Direction;
  using enum Side;
  const auto context = flushed({
      .cash = "1000.00",
      .margin = "500.0",
      .instruments = {{kSwap, "3", "90.5"}, {kSpot, "1", "12"}, {kOtherSwap, "5", "0"}},
      .holdings = {{kSpot, Long, "3", "10"}, {kSwap, Long, "2", "100"}, {kOtherSwap, Short, "1.5", "7"}},
      .orders = {{"a", kSpot, Long, Buy, "1.5", "11"},
                 {"b", kSpot, Long, Sell, "1", "13"},
                 {"c", kSwap, Long, Buy, "1", "10"},
                 {"d", kSwap, Short, Sell, "2", "95", OrderStatus::New},
                 {"e", kOtherSwap, Short, Buy, "1", "6"}},
  });
  const std::vector<std::string> first = derived_figures(*context);
  ASSERT_TRUE(flush(*context).ok());
  EXPECT_EQ(derived_figures(*context), first);
}

struct FailureCase {
  const char* name;
  Account account;
  std::string_view message;
};

// The overflow comes from kMax * 2 as an order's value, or from (kMax - 1) * 2 as a holding's P&L.
// Leverage 0 fails only where there is a value to divide, once for an order and once for a
// holding. In each case flush hands on the message of the calculation that failed.
TEST(FlushErrors, ReportAFigureThatCannotBeComputed) {
  using enum Direction;
  using enum Side;
  const FailureCase cases[] = {
      {"spot buy too large to value",
       {.instruments = {{kSpot, "1", "1"}}, .orders = {{"a", kSpot, Long, Buy, kMax, "2"}}},
       "Decimal overflow"},
      {"swap open too large to value",
       {.instruments = {{kSwap, "5", "1"}}, .orders = {{"a", kSwap, Short, Sell, kMax, "2"}}},
       "Decimal overflow"},
      {"P&L too large", {.instruments = {{kSwap, "5", kMax}}, .holdings = {{kSwap, Long, "2", "1"}}},
       "Decimal overflow"},
      {"swap open at leverage 0", {.instruments = {{kSwap, "0", "1"}}, .orders = {{"a", kSwap, Long, Buy, "1", "2"}}},
       "Division by zero"},
      {"swap holding at leverage 0", {.instruments = {{kSwap, "0", "1"}}, .holdings = {{kSwap, Short, "1", "2"}}},
       "Division by zero"},
  };
  for (const FailureCase& test : cases) {
    // Built with make_context and flushed here, because flushed() would record the expected
    // failure as a failure of the test.
    const auto context = make_context(test.account);
    const Status status = flush(*context);
    ASSERT_FALSE(status.ok()) << test.name;
    EXPECT_EQ(status.error().message(), test.message) << test.name;
  }
}

// The reducing order needs no margin and nothing is held, so no value is divided by the leverage
// of 0 and the refresh succeeds.
TEST(FlushErrors, LeverageZeroWithNothingToDivideIsFine) {
  const auto context = flushed({
      .instruments = {{kSwap, "0", "10"}},
      .orders = {{"reduce", kSwap, Direction::Long, Side::Sell, "1", "12"}},
  });
  EXPECT_EQ(text(context->margin->frozen), "0");
  EXPECT_EQ(text(context->margin->avail), "1000");
}

// ---- Skipping idle instruments ---------------------------------------------------------------------------------

// Every refresh of these tests is checked against a full recompute; the process-wide mode is restored after.
class FlushSkipping : public ::testing::Test {
 protected:
  // In Checked mode flush compares its figures with a full recompute and returns an error when
  // they differ. Any refresh() below therefore fails its test if skipping an instrument led to
  // another figure, even one the test does not look at itself.
  void SetUp() override { set_flush_mode(FlushMode::Checked); }
  // Runs even after a fatal assertion has ended the test early, so a test that switches the mode
  // midway cannot affect the tests that follow.
  void TearDown() override { set_flush_mode(saved_mode_); }

 private:
  // Read when the fixture object is built, which happens before SetUp, so this is the mode that
  // was in force before the test.
  FlushMode saved_mode_ = flush_mode();
};

// The assertion leaves only this function. After a failed refresh the calling test goes on, and
// its later checks may fail as well.
void refresh(ContextData& context) {
  const Status status = flush(context);
  ASSERT_TRUE(status.ok()) << status.error().message();
}

// As order entry leaves a cancelled order: out of the map, keeping its figures.
void cancel(const ContextData& context, Codes code, std::string_view id) {
  // The id must be in the map, as the order that comes back is written to at once.
  remove_order(*position_of(context, code).orders, std::string(id))->status = OrderStatus::Cancel;
}

// Sets the side's holding instead of adding to it. The derived figures stay as they were until the
// next refresh, which gets no notice of the change and has to see it in the totals and prices.
void hold(const ContextData& context, Codes code, Direction direction, std::string_view total,
          std::string_view price) {
  DirectionPositionData& side = side_of(context, code, direction);
  side.size->total = number(total);
  side.price = number(price);
}

// An instrument on which nothing happens: plain zeros throughout. A 0.00 or a -0.5 left over from
// earlier activity would not match.
constexpr std::string_view kIdleFigures = "position 0 0 0 | side 0 0 0 0 | side 0 0 0 0";

struct ActiveCase {
  const char* name;
  Instrument instrument;
  Placed order;
  std::string_view cash_frozen;
  std::string_view margin_frozen;
  std::string_view active_figures;
};

// An order must bring a settled instrument back into the calculation, and its cancellation must
// clear what it left there. The spot buy freezes 2 * 5 = 10 of cash, the short open 2 * 12.5 / 5 =
// 5.0 of margin. The reducing order leaves the figures idle although it is in the map.
TEST_F(FlushSkipping, AnOrderPlacedAndCancelledOnAnIdleInstrument) {
  using enum Direction;
  using enum Side;
  const ActiveCase cases[] = {
      {"spot buy", {kSpot, "1", "10"}, {"a", kSpot, Long, Buy, "2", "5"}, "10", "0",
       "position 0 10 0 | side 0 0 2 -2 | side 0 0 0 0"},
      {"swap short open", {kSwap, "5", "10"}, {"a", kSwap, Short, Sell, "2", "12.5"}, "0", "5.0",
       "position 0 0 5.0 | side 0 0 0 0 | side 0 0 2 -2"},
      {"swap reduce holding nothing back", {kSwap, "5", "10"}, {"a", kSwap, Long, Sell, "1", "10"}, "0", "0",
       kIdleFigures},
  };
  for (const ActiveCase& test : cases) {
    const auto context = make_context({.instruments = {{kOtherSpot, "1", "3"}, test.instrument}});
    const Codes code = test.instrument.code;
    refresh(*context);
    // The second refresh meets an instrument that the first has already brought to zero, which is
    // the state that can be skipped.
    refresh(*context);
    EXPECT_EQ(position_figures(position_of(*context, code)), kIdleFigures) << test.name;

    insert_order(*position_of(*context, code).orders, make_order(test.order));
    refresh(*context);
    EXPECT_EQ(text(context->cash->frozen), test.cash_frozen) << test.name;
    EXPECT_EQ(text(context->margin->frozen), test.margin_frozen) << test.name;
    EXPECT_EQ(position_figures(position_of(*context, code)), test.active_figures) << test.name;

    cancel(*context, code, "a");
    // The first round has to clear what the cancelled order left, the second meets the instrument
    // idle again; both must give the same zeros.
    for (int round = 0; round < 2; ++round) {
      refresh(*context);
      EXPECT_EQ(text(context->cash->frozen), "0") << test.name;
      EXPECT_EQ(text(context->cash->avail), "1000") << test.name;
      EXPECT_EQ(text(context->margin->frozen), "0") << test.name;
      EXPECT_EQ(text(context->margin->avail), "1000") << test.name;
      EXPECT_EQ(position_figures(position_of(*context, code)), kIdleFigures) << test.name;
    }
  }
}

struct SoldDownCase {
  const char* name;
  Instrument instrument;
  std::string_view price;
  std::string_view held_figures;
  std::string_view margin_held;  // frozen, avail
};

// At the last price the spot holding gains (12 - 10) * 1.50 = 3.00. The swap gains (110 - 100) *
// 1.50 = 15.00 and holds 1.50 * 100 / 5 = 30.00, so 1000 - 30.00 + 15.00 = 985.00 of margin stays
// available.
TEST_F(FlushSkipping, AHoldingSoldDownToAZeroOfAnotherScale) {
  const SoldDownCase cases[] = {
      {"spot", {kSpot, "1", "12"}, "10", "position 3.00 0 0 | side 3.00 0 0 1.50 | side 0 0 0 0", "0 1000"},
      {"swap", {kSwap, "5", "110"}, "100", "position 15.00 0 30.00 | side 15.00 30.00 0 1.50 | side 0 0 0 0",
       "30.00 985.00"},
  };
  for (const SoldDownCase& test : cases) {
    const Codes code = test.instrument.code;
    const auto context = make_context({
        .instruments = {{kOtherSpot, "1", "3"}, test.instrument},
        .holdings = {{code, Direction::Long, "1.50", test.price}},
    });
    refresh(*context);
    EXPECT_EQ(position_figures(position_of(*context, code)), test.held_figures) << test.name;
    EXPECT_EQ(text(context->margin->frozen) + " " + text(context->margin->avail), test.margin_held) << test.name;

    // A sell of the whole holding rests, then fills: it leaves the map, the total drops to 0.00, the price to 0.
    insert_order(*position_of(*context, code).orders,
                 make_order({"sell", code, Direction::Long, Side::Sell, "1.50", test.instrument.last_price}));
    refresh(*context);
    remove_order(*position_of(*context, code).orders, "sell");
    hold(*context, code, Direction::Long, "0.00", "0");
    for (int round = 0; round < 2; ++round) {
      refresh(*context);
      // The available size takes over the scale of the total, 0.00, while the other figures return
      // to a plain 0. Treating the sold-out side as if it had always been empty would give 0 here
      // and fail.
      EXPECT_EQ(position_figures(position_of(*context, code)), "position 0 0 0 | side 0 0 0 0.00 | side 0 0 0 0")
          << test.name;
      EXPECT_EQ(text(context->pnl), "0") << test.name;
      EXPECT_EQ(text(context->margin->frozen) + " " + text(context->margin->avail), "0 1000") << test.name;
    }
  }
}

TEST_F(FlushSkipping, SidesKeepAStaleProfitUntilThereIsAPrice) {
  const auto context = make_context({
      .instruments = {{kSwap, "5", "90"}, {kOtherSwap, "5", "90"}},
      .holdings = {{kSwap, Direction::Long, "2", "100"}},
  });
  // At 90 the long side of 2 at 100 loses 20; this is the figure that later goes stale.
  refresh(*context);
  EXPECT_EQ(position_figures(position_of(*context, kSwap)), "position -20 0 40 | side -20 40 0 2 | side 0 0 0 0");

  // Sold out while the instrument has no price: a refresh leaves the sides' P&L as it was.
  hold(*context, kSwap, Direction::Long, "0", "0");
  find_symbol(*context->symbols, kSwap)->last_price = Decimal();
  for (int round = 0; round < 2; ++round) {
    refresh(*context);
    EXPECT_EQ(position_figures(position_of(*context, kSwap)), "position 0 0 0 | side -20 0 0 0 | side 0 0 0 0");
    EXPECT_EQ(text(context->pnl), "0");
    EXPECT_EQ(text(context->margin->avail), "1000");
  }

  // With a price again, the sold-out side is valued once more and its old -20 must go. Holding
  // nothing is thus not enough to skip an instrument: the leftover P&L of its sides has to be
  // cleared first.
  find_symbol(*context->symbols, kSwap)->last_price = number("95");
  for (int round = 0; round < 2; ++round) {
    refresh(*context);
    EXPECT_EQ(position_figures(position_of(*context, kSwap)), kIdleFigures);
  }
}

TEST_F(FlushSkipping, IdleInstrumentsSettleBeforeTheFirstPrice) {
  // Orders placed from the start-up hooks come before any price: the idle instruments need not wait for one.
  const auto context = make_context({.instruments = {{kSpot}, {kSwap, "5"}, {kOtherSwap, "5"}}});
  refresh(*context);
  // One refresh is enough to settle an instrument without orders or holdings, even at a price of
  // 0, because its sides have no old P&L waiting to be cleared.
  for (const Codes code : {kSpot, kSwap, kOtherSwap}) EXPECT_TRUE(position_of(*context, code).refresh_settled);

  insert_order(*position_of(*context, kSwap).orders,
               make_order({"a", kSwap, Direction::Long, Side::Buy, "2", "10"}));
  refresh(*context);
  // The order unsettles its own instrument only; the other swap stays settled. The margin comes to
  // 2 * 10 / 5 = 4 although the swap has no last price, since an order is valued at its own price.
  EXPECT_FALSE(position_of(*context, kSwap).refresh_settled);
  EXPECT_TRUE(position_of(*context, kOtherSwap).refresh_settled);
  EXPECT_EQ(text(context->margin->frozen), "4");
}

TEST_F(FlushSkipping, ManyIdleInstrumentsAroundActiveOnes) {
  using enum Direction;
  using enum Side;
  // The loop makes 30 spot pairs with codes 0 to 29 and 30 swaps with codes 214 to 243. The active
  // ones, 15 and 229, each have idle instruments on both sides, so a skip that went one too far or
  // stopped one short would show.
  constexpr int kPairs = 30;
  constexpr Codes kActiveSpot{15};
  constexpr Codes kActiveSwap{229};
  Account account;
  for (int i = 0; i < kPairs; ++i) {
    account.instruments.push_back({Codes(i), "1", "2.5"});
    account.instruments.push_back({Codes(214 + i), "3", "42"});
  }
  account.holdings = {{kActiveSwap, Long, "3", "40"}};
  account.orders = {{"open", kActiveSwap, Long, Buy, "1", "39"}};
  const auto context = make_context(account);
  // Leaves out both active codes, whose figures the test compares with texts of their own. The
  // stage tells a failing message which of the calls it came from.
  const auto expect_idle_elsewhere = [&](const char* stage) {
    for (const auto& [code, symbol] : context->symbols->symbols) {
      if (code == kActiveSpot || code == kActiveSwap) continue;
      EXPECT_EQ(position_figures(*symbol->position), kIdleFigures) << stage << ": " << member_name(code);
    }
  };

  refresh(*context);
  refresh(*context);
  // The P&L is (42 - 40) * 3 = 6. The margin is 3 * 40 / 3 = 40 for the holding and 1 * 39 / 3 =
  // 13 for the order, together 53, which leaves 1000 - 53 + 6 = 953.
  EXPECT_EQ(position_figures(position_of(*context, kActiveSwap)), "position 6 0 53 | side 6 40 1 2 | side 0 0 0 0");
  EXPECT_EQ(text(context->margin->frozen) + " " + text(context->margin->avail), "53 953");
  expect_idle_elsewhere("one swap open");

  // The activity moves: the swap's order goes, a spot pair between the idle ones gets one.
  cancel(*context, kActiveSwap, "open");
  // Worth 4 * 2.25 = 9.00 of cash. The swap keeps its holding, so its margin only falls from 53 to
  // 40 and the available margin rises to 1000 - 40 + 6 = 966.
  insert_order(*position_of(*context, kActiveSpot).orders, make_order({"buy", kActiveSpot, Long, Buy, "4", "2.25"}));
  refresh(*context);
  EXPECT_EQ(position_figures(position_of(*context, kActiveSwap)), "position 6 0 40 | side 6 40 0 3 | side 0 0 0 0");
  EXPECT_EQ(position_figures(position_of(*context, kActiveSpot)), "position 0 9.00 0 | side 0 0 4 -4 | side 0 0 0 0");
  EXPECT_EQ(text(context->cash->frozen) + " " + text(context->cash->avail), "9.00 991.00");
  EXPECT_EQ(text(context->margin->frozen) + " " + text(context->margin->avail), "40 966");

  cancel(*context, kActiveSpot, "buy");
  for (int round = 0; round < 2; ++round) {
    refresh(*context);
    EXPECT_EQ(position_figures(position_of(*context, kActiveSpot)), kIdleFigures);
    EXPECT_EQ(text(context->cash->frozen) + " " + text(context->cash->avail), "0 1000");
    // The P&L of the held swap must still be in the sum while its neighbours are idle.
    EXPECT_EQ(text(context->pnl), "6");
    expect_idle_elsewhere("one swap held");
  }
}

struct ChangeCase {
  const char* name;
  Direction direction;
  std::string_view total;
  std::string_view price;
  std::string_view figures;
};

// In a run something comes to be held only by the fill of an order, which a refresh sees first; the idleness test
// does not count on that.
TEST_F(FlushSkipping, ASettledInstrumentThatComesToHoldIsRecomputed) {
  // At the last price of 10 the long side is worth what it cost, so it shows no P&L and 2 * 10 / 5
  // = 4 of margin. The short side gains 12 - 10 = 2 and holds 12 / 5 = 2.4.
  const ChangeCase cases[] = {
      {"long", Direction::Long, "2", "10", "position 0 0 4 | side 0 4 0 2 | side 0 0 0 0"},
      {"short", Direction::Short, "1", "12", "position 2 0 2.4 | side 0 0 0 0 | side 2 2.4 0 1"},
  };
  for (const ChangeCase& test : cases) {
    const auto context = make_context({.instruments = {{kSwap, "5", "10"}}});
    // These refreshes settle the empty swap, so that the holding then appears on an instrument
    // that would otherwise be skipped.
    refresh(*context);
    refresh(*context);
    hold(*context, kSwap, test.direction, test.total, test.price);
    refresh(*context);
    EXPECT_EQ(position_figures(position_of(*context, kSwap)), test.figures) << test.name;
  }
}

TEST_F(FlushSkipping, ARefreshThatFailsHalfWaySettlesNothingItChanged) {
  const auto context = make_context({.instruments = {{kSpot, "1", "10"}, {kSwap, "0", "10"}}});
  // The swap's leverage of 0 does no harm yet, because it holds nothing to divide.
  refresh(*context);

  // The spot pair's sizes are rewritten in pass 1 before the swap's margin fails in pass 4.
  insert_order(*position_of(*context, kSpot).orders, make_order({"a", kSpot, Direction::Long, Side::Buy, "2", "5"}));
  hold(*context, kSwap, Direction::Short, "1", "2");
  // Calls flush directly, since refresh() would count the expected error as a failure of the test.
  const Status failed = flush(*context);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "Division by zero");
  // Shows that the failed refresh had already written to the spot pair before it gave up.
  EXPECT_EQ(text(side_of(*context, kSpot, Direction::Long).size->frozen), "2");

  cancel(*context, kSpot, "a");
  hold(*context, kSwap, Direction::Short, "0", "0");
  // Both instruments are empty again, but the spot pair still carries the 2 frozen by the failed
  // refresh. Had it stayed marked as settled, this refresh would skip it and leave them there.
  refresh(*context);
  EXPECT_EQ(position_figures(position_of(*context, kSpot)), kIdleFigures);
  EXPECT_EQ(text(context->cash->frozen) + " " + text(context->cash->avail), "0 1000");
}

// The changes are lambdas without captures, which convert to plain function pointers. The message
// is only the part that differs between cases; the helper below puts the common beginning in
// front.
struct TamperCase {
  const char* name;
  void (*tamper)(PositionData& position);
  std::string_view message;
};

// Changes a figure of the swap behind the refresh's back; the checked refresh that follows fails naming it.
void expect_check_names_tampered_figure(ContextData& context, const TamperCase& test) {
  test.tamper(position_of(context, kSwap));
  const Status status = flush(context);
  // Ends only this helper. A caller with more to check wraps the call in ASSERT_NO_FATAL_FAILURE,
  // so that it stops too.
  ASSERT_FALSE(status.ok()) << test.name;
  EXPECT_EQ(status.error().message(), "account refresh differs from a full recompute: " + std::string(test.message))
      << test.name;
}

// A figure of a skipped instrument changed behind the refresh's back is what the check exists to catch.
TEST_F(FlushSkipping, TheCheckNamesTheFirstFigureThatDiffers) {
  // In the messages the figure that was kept stands on the left and the recomputed one on the
  // right. They are compared with their scale, so 0.0 against 0 is reported although both are
  // zero.
  const TamperCase cases[] = {
      {"a zero of another scale", [](PositionData& p) { p.long_side->size->frozen = number("0.0"); },
       "long.size.frozen of BTC_SWAP: 0.0 != 0"},
      {"available size", [](PositionData& p) { p.short_side->size->avail = number("1"); },
       "short.size.avail of BTC_SWAP: 1 != 0"},
      {"side P&L", [](PositionData& p) { p.short_side->pnl = number("-0.5"); }, "short.pnl of BTC_SWAP: -0.5 != 0"},
      {"side margin", [](PositionData& p) { p.long_side->frozen_margin = number("3"); },
       "long.frozen_margin of BTC_SWAP: 3 != 0"},
      {"position P&L", [](PositionData& p) { p.pnl = number("0.00"); }, "pnl of BTC_SWAP: 0.00 != 0"},
      {"cash held back", [](PositionData& p) { p.frozen_cash = number("7"); }, "frozen_cash of BTC_SWAP: 7 != 0"},
      {"the first of two", [](PositionData& p) {
         // Two figures differ but only one is reported: the long side's P&L is compared before the
         // position's frozen margin, whichever was changed first.
         p.frozen_margin = number("2");
         p.long_side->pnl = number("1");
       },
       "long.pnl of BTC_SWAP: 1 != 0"},
  };
  for (const TamperCase& test : cases) {
    const auto context = make_context({.instruments = {{kSpot, "1", "10"}, {kSwap, "5", "10"}}});
    // Settles the swap, so that the next flush skips it and the changed figure is still there when
    // the check looks.
    refresh(*context);
    ASSERT_NO_FATAL_FAILURE(expect_check_names_tampered_figure(*context, test));
    // The full recompute's figures stand, and the next check passes.
    EXPECT_EQ(position_figures(position_of(*context, kSwap)), kIdleFigures) << test.name;
    EXPECT_TRUE(flush(*context).ok()) << test.name;
  }
}

// ---- Held positions valued at a fed price ----------------------------------------------------------------------

// The opening prices a run would feed: the current row, and another row holding the same price.
struct FedRows {
  // Both rows start at 90, so switching from one to the other changes the address that is read but
  // not the price.
  double current = 90;
  double same_elsewhere = 90;
};

// Feeds the address of the row, not its value: when a test later writes to rows.current, the next
// refresh follows without another feed. The rows must therefore stay in place as long as the
// symbol is refreshed.
SymbolData& fed_symbol(const ContextData& context, Codes code, FedRows& rows) {
  SymbolData& symbol = *find_symbol(*context.symbols, code);
  feed_price(symbol, &rows.current);
  return symbol;
}

struct FedCase {
  const char* name;
  void (*between)(ContextData& context, SymbolData& symbol, FedRows& rows);  // what changes between refreshes
  std::string_view figures;
};

// Long 2 at 100 on a swap at 5x, valued at 90, then refreshed again after `between`, twice: what a full
// recompute gives (the check compares every refresh with one), and what is worked out here.
TEST_F(FlushSkipping, AHeldPositionAtAFedPriceFollowsThePriceAndTheHolding) {
  // The starting point: (90 - 100) * 2 = -20 of P&L and 2 * 100 / 5 = 40 of margin.
  constexpr std::string_view kAt90 = "position -20 0 40 | side -20 40 0 2 | side 0 0 0 0";
  // At 104.5 the P&L is 4.5 * 2 = 9.0 and the margin stays. With 3 held they become -30 and 60,
  // with an entry price of 95 -10 and 2 * 95 / 5 = 38. So the price alone does not tell whether
  // the figures can be kept: the total and the entry price count too.
  const FedCase cases[] = {
      {"nothing", [](ContextData&, SymbolData&, FedRows&) {}, kAt90},
      {"another price", [](ContextData&, SymbolData&, FedRows& rows) { rows.current = 104.5; },
       "position 9.0 0 40 | side 9.0 40 0 2 | side 0 0 0 0"},
      {"the same price from another row",
       [](ContextData&, SymbolData& symbol, FedRows& rows) { feed_price(symbol, &rows.same_elsewhere); }, kAt90},
      {"more held",
       [](ContextData& context, SymbolData&, FedRows&) { hold(context, kSwap, Direction::Long, "3", "100"); },
       "position -30 0 60 | side -30 60 0 3 | side 0 0 0 0"},
      {"another entry price",
       [](ContextData& context, SymbolData&, FedRows&) { hold(context, kSwap, Direction::Long, "2", "95"); },
       "position -10 0 38 | side -10 38 0 2 | side 0 0 0 0"},
      {"a price of 0, then the held side's P&L stays",
       [](ContextData&, SymbolData&, FedRows& rows) { rows.current = 0; },
       "position 0 0 40 | side -20 40 0 2 | side 0 0 0 0"},
  };
  for (const FedCase& test : cases) {
    // kSwap is given no price here, as its 90 comes from the fed row. The other swap has a plain
    // last price and holds nothing.
    const auto context = make_context({
        .instruments = {{kSwap, "5"}, {kOtherSwap, "5", "3"}},
        .holdings = {{kSwap, Direction::Long, "2", "100"}},
    });
    FedRows rows;
    SymbolData& symbol = fed_symbol(*context, kSwap, rows);
    refresh(*context);
    EXPECT_EQ(position_figures(position_of(*context, kSwap)), kAt90) << test.name;
    test.between(*context, symbol, rows);
    // The first round meets the change; the second finds price and holding as the round before
    // left them, and must arrive at the same figures.
    for (int round = 0; round < 2; ++round) {
      refresh(*context);
      const PositionData& position = position_of(*context, kSwap);
      EXPECT_EQ(position_figures(position), test.figures) << test.name;
      // The other swap holds nothing, so the account's P&L is this position's alone, digit for
      // digit.
      EXPECT_EQ(text(context->pnl), text(position.pnl)) << test.name;
    }
  }
}

// The figures of a position kept at an unchanged price are compared too.
TEST_F(FlushSkipping, TheCheckComparesTheFiguresKeptAtAnUnchangedPrice) {
  // The second case changes only the scale. The kept -20.0 passes its scale on to the account's
  // sum, and the message names the context and not the swap, so that sum is compared before the
  // position's own P&L.
  const TamperCase cases[] = {
      {"side P&L", [](PositionData& p) { p.long_side->pnl = number("1"); }, "long.pnl of BTC_SWAP: 1 != -20"},
      {"position P&L, which the context's adds up", [](PositionData& p) { p.pnl = number("-20.0"); },
       "pnl of the context: -20.0 != -20"},
  };
  for (const TamperCase& test : cases) {
    const auto context = make_context({
        .instruments = {{kSwap, "5"}},
        .holdings = {{kSwap, Direction::Long, "2", "100"}},
    });
    FedRows rows;
    fed_symbol(*context, kSwap, rows);
    // Values the position once at 90. The next refresh finds price and holding unchanged and keeps
    // the figures, the altered one among them, which is what the check has to notice.
    refresh(*context);
    expect_check_names_tampered_figure(*context, test);
  }
}

// Long 1 and short 2^96 - 1, both at 0: at 2 the long side is valued and then the short side leaves the range of
// Decimal. Back at the price of the last refresh that finished, the long side's figure of the failed one is not
// kept.
TEST_F(FlushSkipping, AValuationThatFailsHalfWayKeepsNothing) {
  const Account account = {
      .instruments = {{kSwap, "5"}},
      .holdings = {{kSwap, Direction::Long, "1", "0"}, {kSwap, Direction::Short, kMax, "0"}},
  };
  const auto context = make_context(account);
  FedRows rows{.current = 1};
  fed_symbol(*context, kSwap, rows);
  // At 1 the long side gains 1 and the short side loses kMax, which still fits. At 2 the short
  // side would lose 2 * kMax. The entry prices are 0, so no margin comes into it.
  refresh(*context);
  const std::string at_1 = position_figures(position_of(*context, kSwap));

  rows.current = 2;
  ASSERT_FALSE(flush(*context).ok());
  // The long side was valued before the short side failed and now carries a figure from a refresh
  // that did not finish.
  EXPECT_EQ(text(side_of(*context, kSwap, Direction::Long).pnl), "2");

  rows.current = 1;
  // Price, totals and entry prices again equal those of the last finished refresh. Keeping the
  // figures on that ground alone would leave the long side at 2, so the failed valuation must have
  // made the kept figures void.
  refresh(*context);
  EXPECT_EQ(position_figures(position_of(*context, kSwap)), at_1);
  EXPECT_EQ(text(side_of(*context, kSwap, Direction::Long).pnl), "1");
}

// Here ok tells whether flush succeeds, and frozen_after how the altered figure reads afterwards:
// 0.0 if it was kept, 0 if it was worked out again.
struct ModeCase {
  FlushMode mode;
  bool ok;
  std::string_view frozen_after;
};

// A 0.0 written to a settled spot pair tells the modes apart. SkipSettled passes over the pair and
// leaves the 0.0, FromScratch replaces it with 0, and Checked also ends with 0 but returns an
// error because the two differ.
TEST_F(FlushSkipping, ModesSkipRecomputeOrCheck) {
  const ModeCase cases[] = {
      {FlushMode::SkipSettled, true, "0.0"},
      {FlushMode::FromScratch, true, "0"},
      {FlushMode::Checked, false, "0"},
  };
  for (const ModeCase& test : cases) {
    const auto context = make_context({.instruments = {{kSpot, "1", "10"}}});
    // Settles the pair while the mode is still Checked; the mode under test applies only to the
    // flush after the change.
    refresh(*context);
    side_of(*context, kSpot, Direction::Long).size->frozen = number("0.0");
    set_flush_mode(test.mode);
    EXPECT_EQ(flush(*context).ok(), test.ok) << static_cast<int>(test.mode);
    EXPECT_EQ(text(side_of(*context, kSpot, Direction::Long).size->frozen), test.frozen_after)
        << static_cast<int>(test.mode);
    // Puts back the mode in which the next case settles its own pair. The checks above are
    // EXPECTs, so this line is reached even when one of them fails.
    set_flush_mode(FlushMode::Checked);
  }
}

}  // namespace
}  // namespace zarn
