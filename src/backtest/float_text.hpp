#pragma once

#include <string>

namespace zarn {

// A float that did not convert to a Decimal, as messages show it: "NaN", "inf" or "-inf", or the shortest digits
// that read back as the same float, written out in full.
std::string float_text(double value);

}  // namespace zarn
