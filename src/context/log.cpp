#include "context/log.hpp"

#include <mutex>

namespace zarn {

bool log_enabled(const ContextData& context, LogSource source, LogLevel level) {
  std::shared_lock lock(context.mutex);
  const LogLevel threshold = source == LogSource::Engine ? context.log_level.engine : context.log_level.strategy;
  return level >= threshold;
}

void log(const ContextData& context, LogSource source, LogLevel level, std::string_view) {
  // The console logger is started by the first run of the process; lines logged before it exists are dropped.
  if (!log_enabled(context, source, level)) return;
}

}  // namespace zarn
