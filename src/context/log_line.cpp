/*
 * Renders one log record as a finished console line. The timestamp goes into a stack buffer first,
 * which gives its length for sizing the string, and the enumeration values index the icon tables
 * with no range check, so each table needs an entry for every value, in the same order.
 */
#include "context/log_line.hpp"

#include "helpers/time/display.hpp"

namespace zarn {
namespace {

// Indexed by the enumerations' values; every icon is one four-byte UTF-8 character.
constexpr std::string_view kModeIcons[] = {"📊", "🧪", "🚀"};
constexpr std::string_view kSourceIcons[] = {"🐲", "🐺"};
constexpr std::string_view kLevelIcons[] = {"🔗", "🔍", "📝", "🚨", "💥"};

constexpr std::string_view kSeparator = " - ";

}  // namespace

std::string render_log_line(const Time& time, Mode mode, LogSource source, LogLevel level, std::string_view message) {
  char timestamp[kLogTimestampCapacity];
  const size_t timestamp_size = write_log_timestamp(time, timestamp);
  const std::string_view icons[] = {kModeIcons[static_cast<size_t>(mode)], kSourceIcons[static_cast<size_t>(source)],
                                    kLevelIcons[static_cast<size_t>(level)]};

  std::string line;
  // A 19-byte timestamp and a 5-byte message reserve 19 + 1 + 12 + 3 + 5 + 1 = 41 bytes, so the
  // appends below don't reallocate.
  line.reserve(timestamp_size + 1 + 3 * 4 + kSeparator.size() + message.size() + 1);
  line.append(timestamp, timestamp_size);
  line += ' ';
  for (const std::string_view icon : icons) line += icon;
  line += kSeparator;
  line += message;
  line += '\n';
  return line;
}

}  // namespace zarn
