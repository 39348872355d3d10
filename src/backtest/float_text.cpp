#include "backtest/float_text.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace zarn {

// A float that no Decimal can hold is not a number, infinite, or 2^96 or more in magnitude. The last are written as
// the shortest digits that read back as the same float followed by zeros (1e30 as a 1 and thirty zeros): those
// digits, at most seventeen, all stand before the point.
std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view scientific(buffer, written.ptr);  // -d.ddde+XX
  const size_t e = scientific.find('e');
  int exponent = 0;
  std::from_chars(scientific.data() + e + 2, written.ptr, exponent);
  std::string text;
  for (const char c : scientific.substr(0, e)) {
    if (c != '.') text += c;
  }
  const size_t digits = text.size() - (value < 0);
  text.append(static_cast<size_t>(exponent) + 1 - digits, '0');
  return text;
}

}  // namespace zarn
