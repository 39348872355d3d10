#include "context/log.hpp"

#include <mutex>

#include "helpers/log/console_logger.hpp"

namespace zarn {
namespace {

// The caller holds the context's lock.
bool passes_threshold(const ContextData& context, LogSource source, LogLevel level) {
  const LogLevel threshold = source == LogSource::Engine ? context.log_level.engine : context.log_level.strategy;
  return level >= threshold;
}

}  // namespace

bool log_enabled(const ContextData& context, LogSource source, LogLevel level) {
  std::shared_lock lock(context.mutex);
  return passes_threshold(context, source, level);
}

void log(const ContextData& context, LogSource source, LogLevel level, std::string_view message) {
  // The lock stays held while the line waits for room in the logger's queue: the logger's writer never takes it,
  // so the wait always ends. Before the logger exists the line would be dropped, so it is not even rendered.
  std::shared_lock lock(context.mutex);
  if (!passes_threshold(context, source, level) || !console_logger_started()) return;
  submit_console_line(render_log_line(context.time, context.mode, source, level, message));
}

}  // namespace zarn
