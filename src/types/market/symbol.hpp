#pragma once

#include <atomic>
#include <memory>

#include "helpers/decimal/decimal.hpp"
#include "helpers/sync/record_mutex.hpp"
#include "types/base/enums.hpp"
#include "types/base/ordered_map.hpp"
#include "types/position/position.hpp"

namespace zarn {

// One instrument of a run: its fee rates, its latest price and its position.
struct SymbolData {
  mutable RecordMutex mutex;
  std::shared_ptr<PositionData> position;
  Decimal taker;
  Decimal maker;
  Decimal last_price;  // 0 until the first clock step; the price as of the last run while no run feeds it
  Codes code{};
  // While a run feeds the instrument: its current opening price in the run's candle column, which the run has
  // checked converts to a Decimal. The Decimal is made when something reads it, so an instrument nobody looks at
  // costs one store per step. Null otherwise, and then `last_price` holds the price.
  std::atomic<const double*> fed_price{nullptr};
};

// The instrument's last price: the conversion of the fed opening price, or the kept one.
Decimal last_price(const SymbolData& symbol);

// Points the instrument's last price at an opening price that converts (a run's step).
inline void feed_price(SymbolData& symbol, const double* open) { symbol.fed_price.store(open, std::memory_order_release); }

// Keeps the fed price as a Decimal and stops following the column, before the run lets its candles go.
void keep_fed_price(SymbolData& symbol);

// The instruments of a run in the order they were given; entries are never removed.
struct SymbolMap {
  mutable RecordMutex mutex;
  OrderedMap<Codes, std::shared_ptr<SymbolData>> symbols;
};

std::shared_ptr<SymbolData> find_symbol(const SymbolMap& map, Codes code);

}  // namespace zarn
