#include "context/flush.hpp"

#include <atomic>
#include <bit>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "context/derived_figures.hpp"
#include "types/base/catalogue.hpp"
#include "types/base/codes.hpp"
#include "types/base/record.hpp"

namespace zarn {
namespace {

// The records a refresh works on. The context never replaces them after construction and outlives the refresh,
// so the handles need neither its lock nor copying.
struct Accounts {
  const SymbolMap& symbols;
  VolumeData& cash;
  VolumeData& margin;
};

Accounts accounts_of(const ContextData& context) {
  return {*context.symbols, *context.cash, *context.margin};
}

// A refresh runs alone, no hook inside it, on the thread that holds the interpreter lock: the run loop and order
// entry, both called from Python. Every other reader and writer of the account records holds that lock too while
// it reads or writes, so none can see a figure half-written. The passes therefore go without the locks of the
// map, of the positions and of their sides, which each visit would otherwise take and cost near what the
// valuation of a held position does. Where a refresh still locks a record (the sizes and orders it recomputes,
// the cash and the margin), it takes the write lock even where it only reads: a write lock costs no more than a
// read lock, and half as much with a lock that takes one atomic operation to acquire and a plain store to release.

enum class Skipping { Settled, None };

// The instruments a refresh visits, in map order, as pass 1 found them. The verdict cannot go stale within the
// refresh, as no hook runs inside one, and the map never drops an entry, so the pointers stay valid.
class Visits {
 public:
  struct Visit {
    Codes code;
    SymbolData* symbol;
    bool idle;
    bool held_back_current;  // sizes, cash and margin held back need no recompute
  };

  void add(Codes code, SymbolData& symbol, bool idle, bool held_back_current) {
    visits_[count_++] = {code, &symbol, idle, held_back_current};
  }
  bool empty() const { return count_ == 0; }
  const Visit* begin() const { return visits_; }
  const Visit* end() const { return visits_ + count_; }

 private:
  Visit visits_[catalogue::kCodeCount];  // one per instrument at most: the map's keys are distinct codes
  size_t count_ = 0;
};

// The probes of the map's instruments, gathered on the first refresh (the map does not change after construction).
const std::vector<SettledProbe>& probes_of(ContextData& context, const SymbolMap& symbols) {
  std::vector<SettledProbe>& probes = context.settled_probes;
  if (probes.size() == symbols.symbols.size()) return probes;
  probes.clear();
  for (const auto& [code, symbol] : symbols.symbols) {
    PositionData& position = *symbol->position;
    probes.push_back({code, symbol.get(), &position, position.orders.get(), position.long_side->size.get(),
                      is_spot(code) ? nullptr : position.short_side->size.get()});
  }
  return probes;
}

// No orders and nothing held on either side: whatever its price, a refresh writes only zeros to the instrument
// (and size.avail = its zero size.total). Most instruments are so most minutes, so this is read without locks:
// the refresh runs on the thread that holds the interpreter lock, and every reader and writer of these records
// holds it too while it reads or writes, so none is ever half-way through.
bool is_idle(const SettledProbe& probe) {
  return probe.orders->orders.size() == 0 && probe.long_size->total.is_zero() &&
         (probe.short_size == nullptr || probe.short_size->total.is_zero());
}

// A settled instrument that is still idle: what a refresh would write it holds already.
bool stays_settled(const SettledProbe& probe) { return probe.position->refresh_settled && is_idle(probe); }

// What pass 1, 3 and 4 work from, read as stays_settled reads, without locks.
PositionData::HeldBackInputs held_back_inputs(const PositionData& position) {
  const DirectionPositionData& long_side = *position.long_side;
  const DirectionPositionData& short_side = *position.short_side;
  return {long_side.size->total, long_side.price, short_side.size->total, short_side.price, position.orders->changes};
}

// size.frozen <- what the live orders add to the side; size.avail <- size.total - size.frozen.
Status hold_back_size(const DirectionPositionData& side, const OrderMap& orders, Direction direction,
                      Skipping skipping) {
  // A full recompute walks the orders; the skipping refresh trusts the map's running sums, and the check compares.
  ZARN_TRY(const Decimal frozen, skipping == Skipping::None ? get_fronze_size(orders, direction)
                                                            : kept_open_size(orders, direction, true));
  std::unique_lock side_lock(side.mutex);
  VolumeData& size = *side.size;
  std::unique_lock size_lock(size.mutex);
  ZARN_TRY(const Decimal avail, sub(size.total, frozen));
  size.frozen = frozen;
  size.avail = avail;
  return Status::success();
}

// Pass 1 also chooses the instruments that this and the later passes visit: all of them, except, when skipping,
// those that have stayed idle since a refresh settled them.
Status hold_back_sizes(ContextData& context, const SymbolMap& symbols, Skipping skipping, Visits& visits) {
  for (const SettledProbe& probe : probes_of(context, symbols)) {
    if (skipping == Skipping::Settled && stays_settled(probe)) continue;
    PositionData& position = *probe.position;
    const bool idle = is_idle(probe);
    // An active instrument loses the mark until pass 4 has rewritten all its figures, so that a refresh failing
    // half-way leaves nothing marked that it changed. A settled one keeps it: recomputed, it gets the same zeros.
    position.refresh_settled = idle && position.refresh_settled;
    if (position.refresh_settled && skipping == Skipping::Settled) continue;
    const PositionData::HeldBackInputs inputs = held_back_inputs(position);
    const bool current = skipping == Skipping::Settled && position.held_back_from == inputs;
    visits.add(probe.code, *probe.symbol, idle, current);
    if (current) continue;
    // Worked out again: until pass 4 has finished with the instrument its figures are not those of any inputs.
    position.held_back_from.reset();
    ZARN_CHECK(hold_back_size(*position.long_side, *position.orders, Direction::Long, skipping));
    ZARN_CHECK(hold_back_size(*position.short_side, *position.orders, Direction::Short, skipping));
  }
  return Status::success();
}

struct PnlSums {
  Decimal spot;
  Decimal swap;
};

// The position's P&L at its last price. The skipping refresh keeps the figures of a position whose held-back
// inputs (which take in both sides' held total and entry price) and fed opening price, bit for bit, are those it
// was last valued at: they are what valuing it again would write. A full recompute always values it.
Result<Decimal> value_position(const Visits::Visit& visit, Skipping skipping) {
  PositionData& position = *visit.symbol->position;
  const double* fed = visit.symbol->fed_price.load(std::memory_order_acquire);
  const std::optional<uint64_t> price_bits =
      fed == nullptr ? std::nullopt : std::optional<uint64_t>(std::bit_cast<uint64_t>(*fed));
  if (skipping == Skipping::Settled && visit.held_back_current && price_bits && position.valued_at == price_bits) {
    return position.pnl;
  }
  // Until the valuation has finished, the figures are not those of any price.
  position.valued_at.reset();
  ZARN_TRY(const Decimal pnl, flush_pnl(position, last_price(*visit.symbol)));
  position.valued_at = price_bits;
  return pnl;
}

// The fed prices are the current rows of the instruments' candle columns, which fall on the same cache sets, so
// reading each one misses the cache. The valuation asks for the price a few visits ahead, so that the misses
// overlap rather than queue. Only a few: rows that share cache sets would evict each other before their turn.
constexpr ptrdiff_t kPricesAhead = 4;

void prefetch_price(const Visits::Visit& visit) {
  const double* fed = visit.symbol->fed_price.load(std::memory_order_relaxed);
  if (fed != nullptr) __builtin_prefetch(fed);
}

// The P&L of the visited instruments of one market, each position refreshed at its last price.
Result<Decimal> sum_pnl(const Visits& visits, Market in_market, Skipping skipping) {
  Decimal sum;
  for (const Visits::Visit* visit = visits.begin(); visit != visits.end(); ++visit) {
    if (visits.end() - visit > kPricesAhead && market(visit[kPricesAhead].code) == in_market) {
      prefetch_price(visit[kPricesAhead]);
    }
    if (market(visit->code) != in_market) continue;
    ZARN_TRY(const Decimal pnl, value_position(*visit, skipping));
    ZARN_TRY(sum, add(sum, pnl));
  }
  return sum;
}

// A skipped instrument has a P&L of 0 at scale 0, which would change neither sum nor its scale; the same goes for
// what it holds back in passes 3 and 4.
Result<PnlSums> refresh_pnl(const Visits& visits, Skipping skipping) {
  ZARN_TRY(const Decimal spot, sum_pnl(visits, Market::Spot, skipping));
  ZARN_TRY(const Decimal swap, sum_pnl(visits, Market::Swap, skipping));
  return PnlSums{spot, swap};
}

// (size - deal_size) * price: the value of what is still open.
Result<Decimal> open_value(const OrderData& order) {
  ZARN_TRY(const Decimal open, sub(order.size, order.deal_size));
  return mul(open, order.price);
}

// Stores `amount(order)` in `field` of each order filed since the last visit that is live and that `selects`
// accepts, under the order's write lock, and counts it in the map's running sum of frozen figures. An order's
// figure depends only on what it was filed with, so it is worked out once; other orders keep what they hold.
template <class Selects, class Amount>
Status count_new_orders(OrderMap& orders, Decimal OrderData::*field, Selects selects, Amount amount) {
  std::unique_lock map_lock(orders.mutex);
  std::vector<std::shared_ptr<OrderData>>& uncounted = orders.uncounted;
  for (auto order = uncounted.begin(); order != uncounted.end(); ++order) {
    std::unique_lock order_lock((*order)->mutex);
    if (!is_live((*order)->status) || !selects(**order)) continue;
    Result<Decimal> frozen = amount(**order);
    if (!frozen.ok()) {
      uncounted.erase(uncounted.begin(), order);  // the orders counted so far; this one and the rest wait
      return std::move(frozen).error();
    }
    (**order).*field = *frozen;
    (*order)->counted_frozen = *frozen;
    orders.frozen.add(*frozen);
  }
  uncounted.clear();
  return Status::success();
}

// Stores `amount(order)` in `field` of every live order that `selects` accepts, each under the order's write lock,
// and returns their sum. Other orders keep what they hold. The skipping refresh works out only the new orders'
// figures and takes the sum from the map; a full recompute works out and adds up every order's.
template <class Selects, class Amount>
Result<Decimal> freeze_orders(OrderMap& orders, Decimal OrderData::*field, Skipping skipping, Selects selects,
                              Amount amount) {
  ZARN_CHECK(count_new_orders(orders, field, selects, amount));
  std::unique_lock map_lock(orders.mutex);
  if (skipping == Skipping::Settled) {
    if (const std::optional<Decimal> kept = orders.frozen.total()) return *kept;
  }
  Decimal sum;
  for (const auto& [id, order] : orders.orders) {
    std::unique_lock order_lock(order->mutex);
    if (!is_live(order->status) || !selects(*order)) continue;
    ZARN_TRY(const Decimal frozen, amount(*order));
    (*order).*field = frozen;
    ZARN_TRY(sum, add(sum, frozen));
  }
  return sum;
}

// What the live spot buy orders hold back of the quote currency.
Result<Decimal> spot_frozen_cash(OrderMap& orders, Skipping skipping) {
  return freeze_orders(
      orders, &OrderData::frozen_cash, skipping, [](const OrderData& order) { return order.side == Side::Buy; },
      open_value);
}

// Passes 3 and 4: stores in `field` of each visited position what `held_back(visit, position)` computes, or keeps
// what it holds when its inputs have not changed, then calls `done(visit, position)`; returns the sum over all of
// them.
template <class HeldBack, class Done>
Result<Decimal> hold_back_per_instrument(const Visits& visits, Decimal PositionData::*field, HeldBack held_back,
                                         Done done) {
  Decimal sum;
  for (const Visits::Visit& visit : visits) {
    PositionData& position = *visit.symbol->position;
    if (!visit.held_back_current) {
      ZARN_TRY(position.*field, held_back(visit, position));
    }
    ZARN_TRY(sum, add(sum, position.*field));
    done(visit, position);
  }
  return sum;
}

// frozen <- what the instruments hold back; avail <- total - frozen + `unrealised`.
Status set_held_back(VolumeData& volume, Decimal frozen, Decimal unrealised) {
  std::unique_lock lock(volume.mutex);
  ZARN_TRY(const Decimal free, sub(volume.total, frozen));
  ZARN_TRY(const Decimal avail, add(free, unrealised));
  volume.frozen = frozen;
  volume.avail = avail;
  return Status::success();
}

Status hold_back_cash(const Visits& visits, VolumeData& cash, Skipping skipping) {
  ZARN_TRY(const Decimal frozen,
           hold_back_per_instrument(visits, &PositionData::frozen_cash,
                                    [skipping](const Visits::Visit& visit, const PositionData& position) {
                                      return is_spot(visit.code) ? spot_frozen_cash(*position.orders, skipping)
                                                                 : Decimal();
                                    },
                                    [](const Visits::Visit&, const PositionData&) {}));
  // Unrealised spot P&L does not count as available cash.
  return set_held_back(cash, frozen, Decimal());
}

// What a swap position holds back of the margin: its live opening orders' value over the leverage, then the margin
// of the long and of the short holding.
Result<Decimal> swap_frozen_margin(const PositionData& position, Skipping skipping) {
  const Decimal lever = position.lever;
  ZARN_TRY(Decimal sum, freeze_orders(
                            *position.orders, &OrderData::frozen_margin, skipping,
                            [](const OrderData& order) { return opens(order.direction, order.side); },
                            [lever](const OrderData& order) -> Result<Decimal> {
                              ZARN_TRY(const Decimal value, open_value(order));
                              return div(value, lever);
                            }));
  ZARN_TRY(const Decimal long_margin, flush_frozen_margin(*position.long_side, lever));
  ZARN_TRY(sum, add(sum, long_margin));
  ZARN_TRY(const Decimal short_margin, flush_frozen_margin(*position.short_side, lever));
  return add(sum, short_margin);
}

// Whether both sides' P&L is the plain 0 (scale 0) that a refresh of an idle instrument writes at any price.
// Without a price the sides keep their last P&L, which need not be that, so such an instrument settles only once
// a refresh at a price has written it.
bool sides_show_no_pnl(const PositionData& position) {
  return position.long_side->pnl.is_plain_zero() && position.short_side->pnl.is_plain_zero();
}

// The last pass also settles the idle instruments it has been through, and notes what their held-back figures
// were worked out from: the position's frozen_margin, stored just before, is the last of those figures.
Status hold_back_margin(const Visits& visits, VolumeData& margin, Decimal swap_pnl, Skipping skipping) {
  ZARN_TRY(const Decimal frozen,
           hold_back_per_instrument(
               visits, &PositionData::frozen_margin,
               [skipping](const Visits::Visit& visit, PositionData& position) -> Result<Decimal> {
                 return is_swap(visit.code) ? swap_frozen_margin(position, skipping) : Decimal();
               },
               [](const Visits::Visit& visit, PositionData& position) {
                 if (visit.idle && sides_show_no_pnl(position)) position.refresh_settled = true;
                 if (!visit.held_back_current) position.held_back_from = held_back_inputs(position);
               }));
  return set_held_back(margin, frozen, swap_pnl);
}

Status refresh(ContextData& context, Skipping skipping) {
  const Accounts accounts = accounts_of(context);

  Visits visits;
  ZARN_CHECK(hold_back_sizes(context, accounts.symbols, skipping, visits));
  // Every instrument settled, now and at the last refresh: the totals have not moved, and the sums are all zeros.
  // A full recompute neither takes the shortcut nor changes the mark, so the check compares the shortcut with it.
  const bool skips = skipping == Skipping::Settled;
  if (skips && visits.empty() && context.accounts_settled) return Status::success();
  if (skips) context.accounts_settled = false;

  ZARN_TRY(const PnlSums pnl, refresh_pnl(visits, skipping));
  ZARN_TRY(const Decimal total_pnl, add(pnl.spot, pnl.swap));
  write_field(context, &ContextData::pnl, total_pnl);

  ZARN_CHECK(hold_back_cash(visits, accounts.cash, skipping));

  ZARN_CHECK(hold_back_margin(visits, accounts.margin, pnl.swap, skipping));
  if (skips) context.accounts_settled = visits.empty();
  return Status::success();
}

Status checked_refresh(ContextData& context) {
  ZARN_CHECK(refresh(context, Skipping::Settled));
  const DerivedFigures skipping = derived_figures(context);
  ZARN_CHECK(refresh(context, Skipping::None));
  return compare_figures(skipping, derived_figures(context));
}

// ---- The process-wide mode --------------------------------------------------------------------------------------

FlushMode mode_from_environment() {
  const char* value = std::getenv("ZARN_CHECK_REFRESH");
  return value != nullptr && std::string_view(value) == "1" ? FlushMode::Checked : FlushMode::SkipSettled;
}

// The environment is read once, on first use.
std::atomic<FlushMode>& process_mode() {
  static std::atomic<FlushMode> mode{mode_from_environment()};
  return mode;
}

}  // namespace

Status flush(ContextData& context) {
  const FlushMode mode = flush_mode();
  if (mode == FlushMode::Checked) return checked_refresh(context);
  return refresh(context, mode == FlushMode::SkipSettled ? Skipping::Settled : Skipping::None);
}

FlushMode flush_mode() { return process_mode().load(std::memory_order_relaxed); }

void set_flush_mode(FlushMode mode) { process_mode().store(mode, std::memory_order_relaxed); }

}  // namespace zarn
