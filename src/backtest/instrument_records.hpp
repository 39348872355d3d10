#pragma once

#include <memory>
#include <vector>

#include "context/context_data.hpp"

namespace zarn {

// An instrument of a run with the records it is made of. The context never replaces them, so a run follows the
// links once and keeps the handles.
struct InstrumentRecords {
  Codes code{};
  std::shared_ptr<SymbolData> symbol;
  std::shared_ptr<PositionData> position;
  std::shared_ptr<OrderMap> orders;
};

// Every instrument of the run, in the order of the constructor's `symbols`.
std::vector<InstrumentRecords> instrument_records(const ContextData& context);

}  // namespace zarn
