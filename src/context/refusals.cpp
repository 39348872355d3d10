#include "context/refusals.hpp"

namespace zarn {

std::string_view reason_name(RefusalReason reason) {
  switch (reason) {
    case RefusalReason::Cash:
      return "cash";
    case RefusalReason::Margin:
      return "margin";
    case RefusalReason::Position:
      return "position";
    case RefusalReason::Link:
      break;
  }
  return "oco";
}

void RefusalTally::count(Codes code, const Refusal& refusal, Time when) {
  // A run meets few distinct pairs: a scan beats a map.
  for (Entry& entry : entries) {
    if (entry.code == code && entry.reason == refusal.reason) {
      ++entry.count;
      return;
    }
  }
  entries.push_back({code, refusal.reason, 1, when, refusal.message});
}

}  // namespace zarn
