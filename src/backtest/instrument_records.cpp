/*
 * Follows each instrument's links from symbol to position to orders and collects the handles.
 */
#include "backtest/instrument_records.hpp"

#include "types/base/record.hpp"

namespace zarn {

std::vector<InstrumentRecords> instrument_records(const ContextData& context) {
  const auto symbols = read_field(context, &ContextData::symbols);
  // Held through the loop so the map cannot change under the iteration; the returned handles
  // outlive it.
  std::shared_lock lock(symbols->mutex);
  std::vector<InstrumentRecords> instruments;
  instruments.reserve(symbols->symbols.size());
  for (const auto& [code, symbol] : symbols->symbols) {
    const auto position = read_field(*symbol, &SymbolData::position);
    instruments.push_back({code, symbol, position, read_field(*position, &PositionData::orders)});
  }
  return instruments;
}

}  // namespace zarn
