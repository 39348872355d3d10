#pragma once

#include "helpers/decimal/decimal.hpp"
#include "helpers/sync/record_mutex.hpp"

namespace zarn {

// A quantity split into an available and a frozen part: spot cash, swap margin, the size of a position side.
struct VolumeData {
  mutable RecordMutex mutex;
  Decimal total;
  Decimal avail;
  Decimal frozen;
};

}  // namespace zarn
