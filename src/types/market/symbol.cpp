/*
 * Looks up instruments and resolves their last price, which comes from the fed pointer while one
 * is set and from the stored Decimal otherwise.
 */
#include "types/market/symbol.hpp"

#include <mutex>

namespace zarn {

std::shared_ptr<SymbolData> find_symbol(const SymbolMap& map, Codes code) {
  std::shared_lock lock(map.mutex);
  const auto* found = map.symbols.find(code);
  return found ? *found : nullptr;
}

Decimal last_price(const SymbolData& symbol) {
  const double* fed = symbol.fed_price.load(std::memory_order_acquire);
  // The run checked that the price converts before feeding it.
  if (fed != nullptr) return *Decimal::from_double(*fed);
  std::shared_lock lock(symbol.mutex);
  return symbol.last_price;
}

void keep_fed_price(SymbolData& symbol) {
  // Locked before the exchange: a reader that then sees null waits here until last_price is
  // stored.
  std::unique_lock lock(symbol.mutex);
  const double* fed = symbol.fed_price.exchange(nullptr, std::memory_order_acq_rel);
  if (fed != nullptr) symbol.last_price = *Decimal::from_double(*fed);
}

}  // namespace zarn
