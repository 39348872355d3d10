#pragma once

#include <string_view>

#include "context/context_data.hpp"

namespace zarn {

enum class LogSource : uint8_t { Engine, Strategy };

// Whether a line of `source` at `level` passes the context's threshold for that source.
bool log_enabled(const ContextData& context, LogSource source, LogLevel level);

// Filters one line by its threshold and hands it to the console logger.
void log(const ContextData& context, LogSource source, LogLevel level, std::string_view message);

}  // namespace zarn
