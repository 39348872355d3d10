#pragma once

#include "helpers/sync/record_mutex.hpp"
#include "helpers/time/time.hpp"

namespace zarn {

// One price candle; the fields mirror the seven columns of a candle file.
struct CandleData {
  mutable RecordMutex mutex;
  Time time;
  double open = 0;
  double high = 0;
  double low = 0;
  double close = 0;
  double volume = 0;
  bool finish = false;
};

}  // namespace zarn
