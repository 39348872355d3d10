/*
 * Turns plain decimal text into a sign and an integer magnitude at the requested scale, writing
 * `value` only when the read succeeds.
 */
#include "helpers/exact/figure_text.hpp"

namespace zarn {

FigureRead read_figure(std::string_view text, int scale, SignedMagnitude& value) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  if (whole.empty() || (point != std::string_view::npos && fraction.empty())) return FigureRead::kMalformed;
  // The unsigned difference wraps when the fraction is longer, and the cast makes it negative:
  // "1.234" at scale 2 gives -1.
  const auto padding = static_cast<int>(scale - fraction.size());
  if (padding < 0) return FigureRead::kMalformed;  // more digits than the scale written
  // Every digit and the padding zeros in 38 digits keeps the integer below 10^38 < 2^127.
  const bool wide = whole.size() + fraction.size() + static_cast<size_t>(padding) > kDecimalDigits;
  u128 magnitude = 0;
  // Runs even for wide text, whose magnitude may wrap but is discarded, so a bad character or
  // second point yields kMalformed before kTooWide.
  for (const std::string_view part : {whole, fraction}) {
    for (const char digit : part) {
      if (digit < '0' || digit > '9') return FigureRead::kMalformed;
      magnitude = magnitude * 10 + static_cast<unsigned>(digit - '0');
    }
  }
  if (wide) return FigureRead::kTooWide;
  // "12.34" at scale 4: 1234 becomes 123400.
  for (int i = 0; i < padding; ++i) magnitude *= 10;
  value = {negative, magnitude};
  return FigureRead::kRead;
}

}  // namespace zarn
