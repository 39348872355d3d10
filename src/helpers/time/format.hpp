#pragma once

#include <string>
#include <string_view>

#include "helpers/error/result.hpp"
#include "helpers/time/time.hpp"

namespace zarn {

// Renders `t` at its own offset with strftime-style directives (English names, C meanings) and copies the text
// between them unchanged:
//   date    %Y (at least 4 digits) %C %y %m %d %e %j %b %h %B %a %A %w (Sunday 0) %u (Monday 1) %U %W
//           %G %g %V (ISO 8601 week-based year and week)
//   time    %H %k %I %l %M %S (60 in a leap second) %p (AM/PM) %P (am/pm)
//   fraction %f (9 digits) %3f %6f %9f, the same after a dot %.3f %.6f %.9f, and %.f (a dot and the fewest of
//           3, 6 or 9 digits that show the fraction; nothing when it is zero)
//   offset  %z (+0800) %:z and %Z (+08:00: the value has no zone name)
//   whole   %D and %x (%m/%d/%y) %F (%Y-%m-%d) %v (%e-%b-%Y) %R (%H:%M) %T and %X (%H:%M:%S)
//           %r (%I:%M:%S %p) %c (%a %b %e %T %Y) %+ (%Y-%m-%dT%H:%M:%S%.f%:z) %s (Unix seconds)
//   text    %t %n %%
// Between '%' and a numeric directive (date and time fields, %s) a '-' drops the padding, '_' pads with spaces
// and '0' with zeros. A malformed directive fails with "invalid format string: " and what is wrong with it.
Result<std::string> format_time(const Time& t, std::string_view fmt);

}  // namespace zarn
