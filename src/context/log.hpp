#pragma once

#include <string_view>

#include "context/context_data.hpp"
#include "context/log_line.hpp"

namespace zarn {

// Whether a line of `source` at `level` passes the context's threshold for that source.
bool log_enabled(const ContextData& context, LogSource source, LogLevel level);

// Filters one line by its threshold, renders it and hands it to the console logger; waits while the logger's
// queue is full. Lines logged before the logger has been started are lost.
void log(const ContextData& context, LogSource source, LogLevel level, std::string_view message);

}  // namespace zarn
