#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "helpers/time/time.hpp"
#include "types/base/enums.hpp"

namespace zarn {

enum class LogSource : uint8_t { Engine, Strategy };

// One console line: the time's "%Y-%m-%d %H:%M:%S" at its own offset, a space, the mode, source and level icons,
// " - ", the message and a newline. A message with line breaks stays as it is.
std::string render_log_line(const Time& time, Mode mode, LogSource source, LogLevel level, std::string_view message);

}  // namespace zarn
