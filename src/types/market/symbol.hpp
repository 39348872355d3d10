#pragma once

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
  Decimal last_price;  // 0 until the first clock step
  Codes code{};
};

// The instruments of a run in the order they were given; entries are never removed.
struct SymbolMap {
  mutable RecordMutex mutex;
  OrderedMap<Codes, std::shared_ptr<SymbolData>> symbols;
};

std::shared_ptr<SymbolData> find_symbol(const SymbolMap& map, Codes code);

}  // namespace zarn
