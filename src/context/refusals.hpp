#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "helpers/time/time.hpp"
#include "types/base/enums.hpp"

namespace zarn {

// Why order entry refused a placement: not enough cash, margin or position, or a link (oco) it cannot make.
enum class RefusalReason : uint8_t { Cash, Margin, Position, Link };

std::string_view reason_name(RefusalReason reason);  // "cash", "margin", "position", "oco"

// A refusal as order entry returns it: the reason and the engine's message.
struct Refusal {
  RefusalReason reason{};
  std::string message;
};

// How many placements were refused, per instrument and reason, in the order each pair was first refused, with
// the time and message of each pair's first refusal. A refusal is a result the strategy may not look at; the tally
// lets a run's results show them all the same.
struct RefusalTally {
  struct Entry {
    Codes code{};
    RefusalReason reason{};
    uint64_t count = 0;
    Time first{};
    std::string first_message;
  };
  std::vector<Entry> entries;

  void count(Codes code, const Refusal& refusal, Time when);
};

}  // namespace zarn
