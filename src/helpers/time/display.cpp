/*
 * Builds both text forms of a time: the timestamp goes piece by piece into a caller's buffer, and
 * the message form starts from that same text before adding fraction and offset.
 */
#include "helpers/time/display.hpp"

#include "helpers/time/text_parts.hpp"
#include "helpers/time/wall_clock.hpp"

namespace zarn {
namespace {

// Expects 0..99; a value of 100 would give ':' as its first digit.
char* write_two_digits(char* out, uint32_t value) {
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
  return out + 2;
}

}  // namespace

size_t write_log_timestamp(const Time& t, char* out) {
  const WallClock clock = wall_clock(t);
  char* end = write_number(out, clock.year, 4, Padding::zeros);
  *end++ = '-';
  end = write_two_digits(end, clock.month);
  *end++ = '-';
  end = write_two_digits(end, clock.day);
  *end++ = ' ';
  end = write_two_digits(end, clock.hour);
  *end++ = ':';
  end = write_two_digits(end, clock.minute);
  *end++ = ':';
  end = write_two_digits(end, written_second(clock));
  return static_cast<size_t>(end - out);
}

std::string display(const Time& t) {
  char date_time[kLogTimestampCapacity];
  std::string text(date_time, write_log_timestamp(t, date_time));
  // The remainder drops the extra second that nanos can hold in a leap second.
  append_fraction(text, t.nanos % kNanosPerSecond, 0, true);
  text += ' ';
  append_offset(text, t.offset, true);
  return text;
}

}  // namespace zarn
