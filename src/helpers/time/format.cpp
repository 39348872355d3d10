/*
 * Renders a time through a format string by copying plain text and expanding each '%' directive in
 * turn. One Moment per call holds the wall clock and local day count that the directives read.
 * render_directive takes an optional padding modifier, looks the name up among the one-character
 * directives and then among the longer spellings, and hands the resulting pieces to render, which
 * appends them to the output. The first malformed directive ends the call with an error instead of
 * text.
 */
#include "helpers/time/format.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "helpers/time/format_directives.hpp"
#include "helpers/time/text_parts.hpp"
#include "helpers/time/wall_clock.hpp"

namespace zarn {
namespace {

using time_format::Field;
using time_format::Piece;
using time_format::Spelling;
using time_format::Words;

// An empty result means that `c` is no modifier and already belongs to the directive's name. No
// directive starts with one of these three characters, so the reading is unambiguous.
std::optional<Padding> padding_modifier(char c) {
  switch (c) {
    case '-': return Padding::none;
    case '_': return Padding::spaces;
    case '0': return Padding::zeros;
    default: return std::nullopt;
  }
}

// Judges by the lead byte alone; a stray continuation byte (0x80..0xBF) counts as one byte.
size_t utf8_sequence_length(char lead) {
  const auto byte = static_cast<unsigned char>(lead);
  return byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
}

Error incomplete_directive(std::string_view fmt, size_t start) {
  return Error("invalid format string: incomplete directive '" + std::string(fmt.substr(start)) + "' at end");
}

// Names the directive up to and including the first character that cannot continue it, all of that
// character's bytes so that the message stays valid UTF-8.
Error unknown_directive(std::string_view fmt, size_t start, size_t offending) {
  // The minimum keeps the end inside `fmt` when its last character is cut short.
  const size_t end = std::min(fmt.size(), offending + utf8_sequence_length(fmt[offending]));
  return Error("invalid format string: unknown directive '" + std::string(fmt.substr(start, end - start)) +
               "' at position " + std::to_string(start));
}

// Reads one of the longer spellings at `pos`, inside the directive that starts at `start`.
Result<const Spelling*> read_longer_directive(std::string_view fmt, size_t start, size_t pos) {
  const std::string_view rest = fmt.substr(pos);
  // For "%.3x" the rest ".3x" shares two characters with ".3f", so 'x' is the offender and the
  // message names "%.3x". For "%.3" the whole rest is the beginning of a spelling, so the
  // directive is incomplete rather than unknown.
  size_t matched = 0;  // the longest beginning of a spelling that `rest` starts with
  for (const Spelling& spelling : time_format::longer_directives()) {
    // No spelling is the beginning of another, so the first match is the only one. The pointer
    // refers to the static table and stays valid after the return.
    if (rest.starts_with(spelling.text)) return &spelling;
    matched = std::max(matched, static_cast<size_t>(std::ranges::mismatch(rest, spelling.text).in1 - rest.begin()));
  }
  if (matched == rest.size()) return incomplete_directive(fmt, start);
  return unknown_directive(fmt, start, pos + matched);
}

// Composite directives such as %F are not numeric even though they contain numbers, because one
// modifier could not apply sensibly to several pieces.
bool is_numeric(std::span<const Piece> pieces) {
  return pieces.size() == 1 && pieces[0].kind == Piece::Kind::number;
}

// The wall clock a format reads from, with the count of its local days that weekdays and weeks derive from.
struct Moment {
  // Rounding down puts times before 1970 on the right day: one second before local midnight of
  // 1970-01-01 is day -1, where plain division would give 0. The Time is kept by reference and
  // must outlive the Moment.
  explicit Moment(const Time& t)
      : time(t), clock(wall_clock(t)), days(floor_div(t.utc_seconds + t.offset, kSecondsPerDay)) {}

  int64_t days_into_year() const { return days - days_from_civil(clock.year, 1, 1); }

  const Time& time;
  const WallClock clock;
  const int64_t days;
};

int64_t field_value(Field field, const Moment& moment) {
  const WallClock& clock = moment.clock;
  switch (field) {
    case Field::year: return clock.year;
    // Floor division pairs with the floor modulus below, so century * 100 + year_of_century is the
    // year for negative years too: -1 gives -1 and 99.
    case Field::century: return floor_div(clock.year, 100);
    case Field::year_of_century: return floor_mod(clock.year, 100);
    case Field::month: return clock.month;
    case Field::day: return clock.day;
    case Field::day_of_year: return moment.days_into_year() + 1;
    case Field::hour: return clock.hour;
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    case Field::hour12: return clock.hour % 12 == 0 ? 12 : clock.hour % 12;
    case Field::minute: return clock.minute;
    case Field::second: return written_second(clock);
    // Weeks counted from the year's first Sunday or Monday; the days before it are week 0.
    case Field::week_from_sunday: return (moment.days_into_year() + 7 - weekday_from_days(moment.days)) / 7;
    // ISO weekdays run 1..7, hence 8 in place of 7. Sunday 1970-01-04 gives (3 + 8 - 7) / 7 = 0,
    // and the Monday after it (4 + 8 - 1) / 7 = 1.
    case Field::week_from_monday: return (moment.days_into_year() + 8 - iso_weekday_from_days(moment.days)) / 7;
    // Can differ from the calendar year: 2021-01-01 is a Friday whose week has its Thursday in
    // 2020, so it falls in week 53 of 2020.
    case Field::iso_year: return iso_week_from_days(moment.days).year;
    case Field::iso_year_of_century: return floor_mod(iso_week_from_days(moment.days).year, 100);
    case Field::iso_week: return iso_week_from_days(moment.days).week;
    case Field::weekday_from_sunday: return weekday_from_days(moment.days);
    case Field::weekday_from_monday: return iso_weekday_from_days(moment.days);
    case Field::unix_seconds: return moment.time.utc_seconds;
  }
  // Reaching this point is undefined behaviour, so a new Field needs its own case above.
  __builtin_unreachable();
}

// Starts at Sunday to match the 0..6 of weekday_from_days.
constexpr std::string_view kWeekdayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};
constexpr std::string_view kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};

// Every English weekday and month name abbreviates to its first three letters.
std::string_view words_text(Words which, const Moment& moment) {
  const std::string_view weekday = kWeekdayNames[weekday_from_days(moment.days)];
  const std::string_view month = kMonthNames[moment.clock.month - 1];
  // Midnight (hour 0) counts as morning and noon (hour 12) does not.
  const bool morning = moment.clock.hour < 12;
  switch (which) {
    case Words::weekday_short: return weekday.substr(0, 3);
    case Words::weekday_long: return weekday;
    case Words::month_short: return month.substr(0, 3);
    case Words::month_long: return month;
    case Words::meridiem_upper: return morning ? "AM" : "PM";
    case Words::meridiem_lower: return morning ? "am" : "pm";
  }
  __builtin_unreachable();
}

// `padding` matters only to number pieces; the other kinds ignore it.
void render(const Piece& piece, Padding padding, const Moment& moment, std::string& out) {
  switch (piece.kind) {
    case Piece::Kind::literal: out += piece.literal; return;
    case Piece::Kind::number: append_number(out, field_value(piece.field, moment), piece.width, padding); return;
    case Piece::Kind::words: out += words_text(piece.words, moment); return;
    case Piece::Kind::fraction: append_fraction(out, written_nanos(moment.clock), piece.width, piece.dot); return;
    case Piece::Kind::offset: append_offset(out, moment.time.offset, piece.colon); return;
  }
}

// Renders the directive whose '%' is at `start` and returns the position after it.
Result<size_t> render_directive(std::string_view fmt, size_t start, const Moment& moment, std::string& out) {
  size_t pos = start + 1;
  if (pos == fmt.size()) return Error("invalid format string: lone '%' at end");
  const std::optional<Padding> padding = padding_modifier(fmt[pos]);
  // At most one modifier is read: in "%-_d" the '_' is looked up as a directive name and reported
  // as unknown.
  if (padding) ++pos;
  if (pos == fmt.size()) return incomplete_directive(fmt, start);

  std::span<const Piece> pieces = time_format::one_character_directive(fmt[pos]);
  size_t end = pos + 1;
  // The longer spellings begin with ':', '.', '3', '6' or '9', none of which names a one-character
  // directive, so trying the short names first hides nothing.
  if (pieces.empty()) {
    ZARN_TRY(const Spelling* spelling, read_longer_directive(fmt, start, pos));
    pieces = {&spelling->piece, 1};
    end = pos + spelling->text.size();
  }
  // Checked before rendering, so a refused directive appends nothing.
  if (padding && !is_numeric(pieces)) {
    return Error("invalid format string: padding modifier not allowed in '" +
                 std::string(fmt.substr(start, end - start)) + "' at position " + std::to_string(start));
  }
  // A modifier is only accepted on a single number, so it can apply to every piece.
  for (const Piece& piece : pieces) render(piece, padding.value_or(piece.padding), moment, out);
  return end;
}

}  // namespace

Result<std::string> format_time(const Time& t, std::string_view fmt) {
  const Moment moment(t);
  std::string out;
  out.reserve(fmt.size() + 16);
  size_t pos = 0;
  while (true) {
    const size_t percent = fmt.find('%', pos);
    // Without a further '%', `percent` is npos and the count is huge; substr cuts it to the rest
    // of the text.
    out.append(fmt.substr(pos, percent - pos));
    if (percent == std::string_view::npos) return out;
    // Resuming after the whole directive keeps the second '%' of "%%" from starting another one.
    ZARN_TRY(pos, render_directive(fmt, percent, moment, out));
  }
}

}  // namespace zarn
