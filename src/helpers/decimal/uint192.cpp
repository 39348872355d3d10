/*
 * Orders 192-bit values by their highest differing limb.
 */
#include "helpers/decimal/uint192.hpp"

namespace zarn::decimal_detail {

std::strong_ordering operator<=>(const Uint192& a, const Uint192& b) {
  // The top limb is stored last, so the scan starts there.
  for (std::size_t i = a.limbs_.size(); i-- > 0;) {
    if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] <=> b.limbs_[i];
  }
  return std::strong_ordering::equal;
}

}  // namespace zarn::decimal_detail
