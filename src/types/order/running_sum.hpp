#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "helpers/decimal/decimal.hpp"

namespace zarn {

// A sum of Decimals kept up to date as items come and go, so that reading it does not add them all up again. It
// gives what adding up the items present gives, in any order, from 0: the exact value at the largest scale among
// them (0 with none). That holds while no item is below 0 and no step lost a digit: then no partial sum of the
// items exceeds the total, and the total fits. Otherwise the sum cannot vouch for itself until the last item left.
class RunningSum {
 public:
  void add(Decimal item);
  void remove(Decimal item);  // an item added before
  std::optional<Decimal> total() const;  // nothing when the caller must add the items up itself

 private:
  Decimal sum_;
  std::array<uint32_t, Decimal::kMaxScale + 1> items_at_scale_{};
  size_t items_ = 0;
  bool exact_ = true;
};

}  // namespace zarn
