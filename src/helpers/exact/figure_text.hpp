#pragma once

#include <string_view>

#include "helpers/exact/decimal_words.hpp"

namespace zarn {

enum class FigureRead { kRead, kTooWide, kMalformed };

// A figure in plain decimal notation ("-12.340", "7", ".5" not) as an integer at `scale`, no fewer than its own
// fractional digits: kTooWide when that takes more than 38 digits, which the caller reads with wider integers.
FigureRead read_figure(std::string_view text, int scale, SignedMagnitude& value);

}  // namespace zarn
