// Nanoseconds per call of the time helpers: parsing a run's bounds, the clock's wall-clock reading at every step,
// strftime-style formatting and the timestamp of every log line.
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "helpers/time/display.hpp"
#include "helpers/time/format.hpp"
#include "helpers/time/parse.hpp"
#include "helpers/time/wall_clock.hpp"
#include "ns_per_call.hpp"

int main() {
  constexpr int kCalls = 2'000'000;
  // One less than a power of two, so i & kMask cycles through 0 to 1023 without a division: call
  // 1023 reads the last entry and call 1024 reads entry 0 again. Another table size would have to
  // be a power of two as well.
  constexpr int kMask = 1023;
  std::uint64_t sink = 0;

  // Consecutive minutes of a run, so that each call reads another instant.
  std::vector<zarn::Time> minutes;
  // The bound is inclusive, which gives 1024 entries, the last one 1023 * 60 = 61380 seconds after
  // the first.
  for (int i = 0; i <= kMask; ++i) minutes.push_back({1704159000 + 60 * int64_t{i}, 0, zarn::kExchangeOffset});
  constexpr std::string_view kDashed[] = {"2024-01-15 09:30:15.123", "2023-12-31 23:59:59.999"};
  constexpr std::string_view kCompact[] = {"20240115", "20231231"};

  const double dashed_ns = ns_per_call(kCalls, [&](int i) {
    // The low bit of i alternates between the two texts. The result is dereferenced directly, so a
    // text added here has to be one that str_to_time accepts.
    sink += static_cast<uint64_t>(zarn::str_to_time(kDashed[i & 1])->utc_seconds);
  });
  const double compact_ns = ns_per_call(kCalls, [&](int i) {
    sink += static_cast<uint64_t>(zarn::str_to_time(kCompact[i & 1])->utc_seconds);
  });
  const double wall_clock_ns = ns_per_call(kCalls, [&](int i) { sink += zarn::wall_clock(minutes[i & kMask]).minute; });
  char line[zarn::kLogTimestampCapacity];
  const double log_ns = ns_per_call(kCalls, [&](int i) {
    // Both the returned value and a written character enter the sum, so the contents of the line
    // count as used too.
    sink += zarn::write_log_timestamp(minutes[i & kMask], line);
    sink += static_cast<unsigned char>(line[15]);
  });
  const double format_ns = ns_per_call(kCalls, [&](int i) {
    // With this pattern, index 15 is the last digit of the minute, which changes from one entry to
    // the next.
    sink += static_cast<unsigned char>((*zarn::format_time(minutes[i & kMask], "%Y-%m-%d %H:%M:%S"))[15]);
  });
  const double display_ns = ns_per_call(kCalls, [&](int i) {
    sink += static_cast<unsigned char>(zarn::display(minutes[i & kMask])[15]);
  });

  std::printf("str_to_time (23-char dashed)          %7.1f ns\n", dashed_ns);
  std::printf("str_to_time (8-char compact)          %7.1f ns\n", compact_ns);
  std::printf("wall_clock                            %7.1f ns\n", wall_clock_ns);
  std::printf("write_log_timestamp                   %7.1f ns\n", log_ns);
  std::printf("format_time(\"%%Y-%%m-%%d %%H:%%M:%%S\")      %7.1f ns\n", format_ns);
  std::printf("display                               %7.1f ns\n", display_ns);
  std::printf("(checksum %llu)\n", static_cast<unsigned long long>(sink));
}
