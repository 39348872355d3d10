#include "types/market/symbol.hpp"

namespace zarn {

std::shared_ptr<SymbolData> find_symbol(const SymbolMap& map, Codes code) {
  std::shared_lock lock(map.mutex);
  const auto* found = map.symbols.find(code);
  return found ? *found : nullptr;
}

}  // namespace zarn
