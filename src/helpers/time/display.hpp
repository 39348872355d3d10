#pragma once

#include <cstddef>
#include <string>

#include "helpers/time/time.hpp"

namespace zarn {

// The form used in messages, at the value's own offset: "2024-01-02 09:30:00 +08:00", with ".5", ".000001" style
// fractions of 3, 6 or 9 digits only when the nanoseconds are not zero. Years have at least four digits, negative
// ones a leading '-'; a leap second shows as second 60.
std::string display(const Time& t);

inline constexpr size_t kLogTimestampCapacity = 32;

// The log line's "%Y-%m-%d %H:%M:%S" at the value's own offset, written to `out` (kLogTimestampCapacity bytes,
// not terminated) without allocating. Returns the number of bytes written.
size_t write_log_timestamp(const Time& t, char* out);

}  // namespace zarn
