#include "backtest/settlement.hpp"

#include <mutex>
#include <shared_mutex>

#include "types/base/codes.hpp"
#include "types/order/order.hpp"

namespace zarn {
namespace {

// What a side holds: its size.total and the average entry price of that quantity.
struct Holding {
  Decimal total;
  Decimal price;
};

// Everything a fill changes, computed before anything is written, so that an overflow changes nothing.
struct Settled {
  Decimal fee;
  Holding holding;
  Decimal account;  // cash.total for a spot pair, margin.total for a swap
};

// Adding to a side moves its price to the average of the held price and the fill price, weighted by the total held
// before and the gross size of the fill.
Result<Holding> added(Holding held, Decimal size, Decimal notional) {
  ZARN_TRY(const Decimal held_value, mul(held.price, held.total));
  ZARN_TRY(const Decimal value, add(held_value, notional));
  ZARN_TRY(const Decimal total, add(held.total, size));
  ZARN_TRY(const Decimal price, div(value, total));
  return Holding{total, price};
}

// Taking from a side keeps its entry price until nothing is held, when there is no entry price any more.
Result<Holding> taken(Holding held, Decimal size) {
  ZARN_TRY(const Decimal total, sub(held.total, size));
  return Holding{total, total.is_zero() ? Decimal() : held.price};
}

// A spot buy pays its fee in the coin bought: the side is credited the size less the fee, while the cash pays the
// whole notional.
Result<Settled> spot_buy(const Fill& fill, Decimal notional, Holding held, Decimal cash) {
  ZARN_TRY(const Decimal fee, mul(fill.size, fill.rate));
  ZARN_TRY(Holding holding, added(held, fill.size, notional));
  ZARN_TRY(holding.total, sub(holding.total, fee));
  ZARN_TRY(const Decimal account, sub(cash, notional));
  return Settled{fee, holding, account};
}

Result<Settled> spot_sell(const Fill& fill, Decimal notional, Holding held, Decimal cash) {
  ZARN_TRY(const Decimal fee, mul(notional, fill.rate));
  ZARN_TRY(const Holding holding, taken(held, fill.size));
  ZARN_TRY(const Decimal received, add(cash, notional));
  ZARN_TRY(const Decimal account, sub(received, fee));
  return Settled{fee, holding, account};
}

// Opening takes only the fee out of margin.total: the margin the position ties up is counted as frozen by the
// account refresh.
Result<Settled> swap_open(const Fill& fill, Decimal notional, Holding held, Decimal margin) {
  ZARN_TRY(const Decimal fee, mul(notional, fill.rate));
  ZARN_TRY(const Holding holding, added(held, fill.size, notional));
  ZARN_TRY(const Decimal account, sub(margin, fee));
  return Settled{fee, holding, account};
}

// What a reduce realises is the move from the side's average entry price to the fill price. The entry price is
// what the unrealised P&L is measured against, so the P&L of the reduced quantity passes from unrealised into
// margin.total, and a round trip books its real profit or loss. Measuring against the order's limit price instead
// would book only the fill's improvement on the limit and lose the move between entry and exit.
Result<Decimal> realised(const Fill& fill, Decimal entry_price) {
  ZARN_TRY(const Decimal move,
           fill.direction == Direction::Long ? sub(fill.price, entry_price) : sub(entry_price, fill.price));
  return mul(move, fill.size);
}

Result<Settled> swap_reduce(const Fill& fill, Decimal notional, Holding held, Decimal margin) {
  ZARN_TRY(const Decimal fee, mul(notional, fill.rate));
  ZARN_TRY(const Holding holding, taken(held, fill.size));
  ZARN_TRY(const Decimal profit, realised(fill, held.price));
  ZARN_TRY(const Decimal booked, add(margin, profit));
  ZARN_TRY(const Decimal account, sub(booked, fee));
  return Settled{fee, holding, account};
}

// A spot order is always Long, so a spot buy adds to the long side and a spot sell takes from it.
Result<Settled> settled(const Fill& fill, Holding held, Decimal account) {
  ZARN_TRY(const Decimal notional, mul(fill.price, fill.size));
  const bool adds = opens(fill.direction, fill.side);
  if (is_spot(fill.code)) {
    return adds ? spot_buy(fill, notional, held, account) : spot_sell(fill, notional, held, account);
  }
  return adds ? swap_open(fill, notional, held, account) : swap_reduce(fill, notional, held, account);
}

Holding read_holding(const DirectionPositionData& side) {
  std::shared_lock side_lock(side.mutex);
  const VolumeData& size = *side.size;
  std::shared_lock size_lock(size.mutex);
  return {size.total, side.price};
}

void write_holding(DirectionPositionData& side, Holding holding) {
  std::unique_lock side_lock(side.mutex);
  VolumeData& size = *side.size;
  std::unique_lock size_lock(size.mutex);
  size.total = holding.total;
  side.price = holding.price;
}

// Spot fills move cash, swap fills margin. The caller holds the context's lock.
VolumeData& account_of(const ContextData& context, Codes code) {
  return is_spot(code) ? *context.cash : *context.margin;
}

Decimal read_account(const ContextData& context, Codes code) {
  std::shared_lock context_lock(context.mutex);
  const VolumeData& account = account_of(context, code);
  std::shared_lock account_lock(account.mutex);
  return account.total;
}

void write_account(const ContextData& context, Codes code, Decimal total) {
  std::shared_lock context_lock(context.mutex);
  VolumeData& account = account_of(context, code);
  std::unique_lock account_lock(account.mutex);
  account.total = total;
}

}  // namespace

Result<Decimal> settle(const Fill& fill, DirectionPositionData& side, const ContextData& context) {
  ZARN_TRY(const Settled figures, settled(fill, read_holding(side), read_account(context, fill.code)));
  write_holding(side, figures.holding);
  write_account(context, fill.code, figures.account);
  return figures.fee;
}

}  // namespace zarn
