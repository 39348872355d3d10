#pragma once

#include "helpers/sync/record_mutex.hpp"
#include "helpers/time/time.hpp"
#include "types/base/enums.hpp"

namespace zarn {

// One funding-rate record of a perpetual swap.
struct FundingRateData {
  mutable RecordMutex mutex;
  Codes code{};
  double rate = 0;
  double min = 0;
  double max = 0;
  Time time;
  Time next_time;
  Time update_time;
};

}  // namespace zarn
