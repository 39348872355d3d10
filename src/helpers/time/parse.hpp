#pragma once

#include <string_view>

#include "helpers/error/result.hpp"
#include "helpers/time/time.hpp"

namespace zarn {

// A user's time string, read as a wall-clock time at +08:00. Text containing '-' is in the dashed form
// "YYYY-MM-DD hh:mm:ss.fff", otherwise in the compact form "YYYYMMDDhhmmssfff"; either may stop after any of
// its fields (the dashed one not before the month), and the missing fields are the earliest ones: 01 for month
// and day, 0 for the rest. Second 60 is a leap second.
//
// Errors: "无效时间字符串: " + s for a length that matches no prefix of the forms; otherwise the first problem
// met reading left to right: "input contains invalid characters" (wrong separator, non-digit),
// "input is out of range" (month 0 or 13, day 0 or 32, hour 24, minute 60, second 61 and up), then
// "no possible date and time matching input" (a day its month does not have).
Result<Time> str_to_time(std::string_view s);

}  // namespace zarn
