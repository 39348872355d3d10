#include "context/flush.hpp"

#include <mutex>

#include "types/base/codes.hpp"
#include "types/base/record.hpp"

namespace zarn {
namespace {

// The records a refresh works on. The context never replaces them and outlives the refresh, so references read
// once under its lock stay valid without copying the handles.
struct Accounts {
  const SymbolMap& symbols;
  VolumeData& cash;
  VolumeData& margin;
};

Accounts accounts_of(const ContextData& context) {
  std::shared_lock lock(context.mutex);
  return {*context.symbols, *context.cash, *context.margin};
}

// size.frozen <- what the live orders add to the side; size.avail <- size.total - size.frozen.
Status hold_back_size(const DirectionPositionData& side, const OrderMap& orders, Direction direction) {
  ZARN_TRY(const Decimal frozen, get_fronze_size(orders, direction));
  std::shared_lock side_lock(side.mutex);
  VolumeData& size = *side.size;
  std::unique_lock size_lock(size.mutex);
  ZARN_TRY(const Decimal avail, sub(size.total, frozen));
  size.frozen = frozen;
  size.avail = avail;
  return Status::success();
}

Status hold_back_sizes(const SymbolMap& symbols) {
  std::shared_lock map_lock(symbols.mutex);
  for (const auto& [code, symbol] : symbols.symbols) {
    std::shared_lock symbol_lock(symbol->mutex);
    const PositionData& position = *symbol->position;
    std::shared_lock position_lock(position.mutex);
    ZARN_CHECK(hold_back_size(*position.long_side, *position.orders, Direction::Long));
    ZARN_CHECK(hold_back_size(*position.short_side, *position.orders, Direction::Short));
  }
  return Status::success();
}

struct PnlSums {
  Decimal spot;
  Decimal swap;
};

// The P&L of the instruments of one market, each position refreshed at its last price. The caller holds the
// map's read lock.
Result<Decimal> sum_pnl(const SymbolMap& symbols, Market in_market) {
  Decimal sum;
  for (const auto& [code, symbol] : symbols.symbols) {
    if (market(code) != in_market) continue;
    std::shared_lock symbol_lock(symbol->mutex);
    ZARN_TRY(const Decimal pnl, flush_pnl(*symbol->position, symbol->last_price));
    ZARN_TRY(sum, add(sum, pnl));
  }
  return sum;
}

Result<PnlSums> refresh_pnl(const SymbolMap& symbols) {
  std::shared_lock map_lock(symbols.mutex);
  ZARN_TRY(const Decimal spot, sum_pnl(symbols, Market::Spot));
  ZARN_TRY(const Decimal swap, sum_pnl(symbols, Market::Swap));
  return PnlSums{spot, swap};
}

// (size - deal_size) * price: the value of what is still open.
Result<Decimal> open_value(const OrderData& order) {
  ZARN_TRY(const Decimal open, sub(order.size, order.deal_size));
  return mul(open, order.price);
}

// Stores `amount(order)` in `field` of every live order that `selects` accepts, each under the order's write lock,
// and returns their sum. Other orders keep what they hold.
template <class Selects, class Amount>
Result<Decimal> freeze_orders(const OrderMap& orders, Decimal OrderData::*field, Selects selects, Amount amount) {
  std::shared_lock map_lock(orders.mutex);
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
Result<Decimal> spot_frozen_cash(const OrderMap& orders) {
  return freeze_orders(
      orders, &OrderData::frozen_cash, [](const OrderData& order) { return order.side == Side::Buy; }, open_value);
}

Status hold_back_cash(const SymbolMap& symbols, VolumeData& cash) {
  Decimal frozen;
  {
    std::shared_lock map_lock(symbols.mutex);
    for (const auto& [code, symbol] : symbols.symbols) {
      std::shared_lock symbol_lock(symbol->mutex);
      PositionData& position = *symbol->position;
      std::unique_lock position_lock(position.mutex);
      Decimal position_frozen;
      if (is_spot(code)) {
        ZARN_TRY(position_frozen, spot_frozen_cash(*position.orders));
      }
      position.frozen_cash = position_frozen;
      ZARN_TRY(frozen, add(frozen, position_frozen));
    }
  }
  std::unique_lock cash_lock(cash.mutex);
  ZARN_TRY(const Decimal avail, sub(cash.total, frozen));
  cash.frozen = frozen;
  cash.avail = avail;
  return Status::success();
}

// What a swap position holds back of the margin: its live opening orders' value over the leverage, then the margin
// of the long and of the short holding. The caller holds the position's write lock.
Result<Decimal> swap_frozen_margin(const PositionData& position) {
  const Decimal lever = position.lever;
  ZARN_TRY(Decimal sum, freeze_orders(
                            *position.orders, &OrderData::frozen_margin,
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

Status hold_back_margin(const SymbolMap& symbols, VolumeData& margin, Decimal swap_pnl) {
  Decimal frozen;
  {
    std::shared_lock map_lock(symbols.mutex);
    for (const auto& [code, symbol] : symbols.symbols) {
      std::shared_lock symbol_lock(symbol->mutex);
      PositionData& position = *symbol->position;
      std::unique_lock position_lock(position.mutex);
      Decimal position_frozen;
      if (is_swap(code)) {
        ZARN_TRY(position_frozen, swap_frozen_margin(position));
      }
      position.frozen_margin = position_frozen;
      ZARN_TRY(frozen, add(frozen, position_frozen));
    }
  }
  std::unique_lock margin_lock(margin.mutex);
  ZARN_TRY(const Decimal free, sub(margin.total, frozen));
  ZARN_TRY(const Decimal avail, add(free, swap_pnl));
  margin.frozen = frozen;
  margin.avail = avail;
  return Status::success();
}

}  // namespace

Status flush(ContextData& context) {
  const Accounts accounts = accounts_of(context);

  ZARN_CHECK(hold_back_sizes(accounts.symbols));

  ZARN_TRY(const PnlSums pnl, refresh_pnl(accounts.symbols));
  ZARN_TRY(const Decimal total_pnl, add(pnl.spot, pnl.swap));
  write_field(context, &ContextData::pnl, total_pnl);

  ZARN_CHECK(hold_back_cash(accounts.symbols, accounts.cash));

  ZARN_CHECK(hold_back_margin(accounts.symbols, accounts.margin, pnl.swap));
  return Status::success();
}

}  // namespace zarn
