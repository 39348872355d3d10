#pragma once

#include <chrono>
#include <string>

namespace zarn {

// An elapsed time as its non-zero parts from the largest unit down, separated by spaces: "2s 5ms 310us 12ns",
// "1year 6h", "3months 2days 4m"; "0s" for a zero (or negative) span. Years count 31 557 600 seconds (365.25
// days), months 2 630 016 seconds and days 86 400 seconds.
std::string format_duration(std::chrono::nanoseconds span);

}  // namespace zarn
