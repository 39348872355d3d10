#include "helpers/time/format.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "helpers/time/text_parts.hpp"
#include "helpers/time/wall_clock.hpp"

namespace zarn {
namespace {

enum class Field : uint8_t {
  year,
  century,
  year_of_century,
  month,
  day,
  day_of_year,
  hour,
  hour12,
  minute,
  second,
  week_from_sunday,
  week_from_monday,
  iso_year,
  iso_year_of_century,
  iso_week,
  weekday_from_sunday,
  weekday_from_monday,
  unix_seconds,
};

enum class Words : uint8_t { weekday_short, weekday_long, month_short, month_long, meridiem_upper, meridiem_lower };

// One element of a directive's output. Most directives are a single piece; the composite ones list theirs.
struct Piece {
  enum class Kind : uint8_t { literal, number, words, fraction, offset };
  Kind kind;
  char literal = '\0';
  Field field = Field::year;
  int width = 0;                     // number: minimal digits; fraction: 3, 6, 9, or 0 for the fewest exact
  Padding padding = Padding::zeros;  // number: unless a modifier says otherwise
  Words words = Words::weekday_short;
  bool dot = false;    // fraction
  bool colon = false;  // offset
};

constexpr Piece literal(char c) { return {.kind = Piece::Kind::literal, .literal = c}; }
constexpr Piece number(Field field, int width, Padding padding = Padding::zeros) {
  return {.kind = Piece::Kind::number, .field = field, .width = width, .padding = padding};
}
constexpr Piece words(Words which) { return {.kind = Piece::Kind::words, .words = which}; }
constexpr Piece fraction(int digits, bool dot) { return {.kind = Piece::Kind::fraction, .width = digits, .dot = dot}; }
constexpr Piece offset(bool colon) { return {.kind = Piece::Kind::offset, .colon = colon}; }

constexpr Piece kYear = number(Field::year, 4);
constexpr Piece kCentury = number(Field::century, 2);
constexpr Piece kYearOfCentury = number(Field::year_of_century, 2);
constexpr Piece kMonth = number(Field::month, 2);
constexpr Piece kDay = number(Field::day, 2);
constexpr Piece kDaySpaced = number(Field::day, 2, Padding::spaces);
constexpr Piece kDayOfYear = number(Field::day_of_year, 3);
constexpr Piece kHour = number(Field::hour, 2);
constexpr Piece kHourSpaced = number(Field::hour, 2, Padding::spaces);
constexpr Piece kHour12 = number(Field::hour12, 2);
constexpr Piece kHour12Spaced = number(Field::hour12, 2, Padding::spaces);
constexpr Piece kMinute = number(Field::minute, 2);
constexpr Piece kSecond = number(Field::second, 2);
constexpr Piece kWeekFromSunday = number(Field::week_from_sunday, 2);
constexpr Piece kWeekFromMonday = number(Field::week_from_monday, 2);
constexpr Piece kIsoYear = number(Field::iso_year, 4);
constexpr Piece kIsoYearOfCentury = number(Field::iso_year_of_century, 2);
constexpr Piece kIsoWeek = number(Field::iso_week, 2);
constexpr Piece kWeekdayFromSunday = number(Field::weekday_from_sunday, 1);
constexpr Piece kWeekdayFromMonday = number(Field::weekday_from_monday, 1);
constexpr Piece kUnixSeconds = number(Field::unix_seconds, 1);
constexpr Piece kWeekdayShort = words(Words::weekday_short);
constexpr Piece kWeekdayLong = words(Words::weekday_long);
constexpr Piece kMonthShort = words(Words::month_short);
constexpr Piece kMonthLong = words(Words::month_long);
constexpr Piece kMeridiemUpper = words(Words::meridiem_upper);
constexpr Piece kMeridiemLower = words(Words::meridiem_lower);
constexpr Piece kNanos = fraction(9, false);
constexpr Piece kFewestFraction = fraction(0, true);
constexpr Piece kOffset = offset(false);
constexpr Piece kOffsetColon = offset(true);
constexpr Piece kTab = literal('\t');
constexpr Piece kNewline = literal('\n');
constexpr Piece kPercent = literal('%');

constexpr Piece kSlashDate[] = {kMonth, literal('/'), kDay, literal('/'), kYearOfCentury};
constexpr Piece kIsoDate[] = {kYear, literal('-'), kMonth, literal('-'), kDay};
constexpr Piece kDayMonthNameYear[] = {kDaySpaced, literal('-'), kMonthShort, literal('-'), kYear};
constexpr Piece kHourMinute[] = {kHour, literal(':'), kMinute};
constexpr Piece kClock[] = {kHour, literal(':'), kMinute, literal(':'), kSecond};
constexpr Piece kClock12[] = {kHour12, literal(':'), kMinute, literal(':'), kSecond, literal(' '), kMeridiemUpper};
constexpr Piece kDateAndClock[] = {kWeekdayShort, literal(' '), kMonthShort, literal(' '), kDaySpaced, literal(' '),
                                   kHour,         literal(':'), kMinute,     literal(':'), kSecond,    literal(' '),
                                   kYear};
constexpr Piece kIso8601[] = {kYear,   literal('-'), kMonth,  literal('-'), kDay,
                              literal('T'), kHour,   literal(':'), kMinute, literal(':'),
                              kSecond, kFewestFraction, kOffsetColon};

std::span<const Piece> single(const Piece& piece) { return {&piece, 1}; }

// The directives named by one character; empty for any other character.
std::span<const Piece> one_character_directive(char name) {
  switch (name) {
    case 'Y': return single(kYear);
    case 'C': return single(kCentury);
    case 'y': return single(kYearOfCentury);
    case 'm': return single(kMonth);
    case 'b':
    case 'h': return single(kMonthShort);
    case 'B': return single(kMonthLong);
    case 'd': return single(kDay);
    case 'e': return single(kDaySpaced);
    case 'a': return single(kWeekdayShort);
    case 'A': return single(kWeekdayLong);
    case 'w': return single(kWeekdayFromSunday);
    case 'u': return single(kWeekdayFromMonday);
    case 'U': return single(kWeekFromSunday);
    case 'W': return single(kWeekFromMonday);
    case 'G': return single(kIsoYear);
    case 'g': return single(kIsoYearOfCentury);
    case 'V': return single(kIsoWeek);
    case 'j': return single(kDayOfYear);
    case 'H': return single(kHour);
    case 'k': return single(kHourSpaced);
    case 'I': return single(kHour12);
    case 'l': return single(kHour12Spaced);
    case 'P': return single(kMeridiemLower);
    case 'p': return single(kMeridiemUpper);
    case 'M': return single(kMinute);
    case 'S': return single(kSecond);
    case 'f': return single(kNanos);
    case 'z': return single(kOffset);
    case 'Z': return single(kOffsetColon);
    case 's': return single(kUnixSeconds);
    case 't': return single(kTab);
    case 'n': return single(kNewline);
    case '%': return single(kPercent);
    case 'D':
    case 'x': return kSlashDate;
    case 'F': return kIsoDate;
    case 'v': return kDayMonthNameYear;
    case 'R': return kHourMinute;
    case 'T':
    case 'X': return kClock;
    case 'r': return kClock12;
    case 'c': return kDateAndClock;
    case '+': return kIso8601;
    default: return {};
  }
}

// The directives spelled with more than one character.
struct Spelling {
  std::string_view text;
  Piece piece;
};
constexpr Spelling kLongerDirectives[] = {
    {":z", kOffsetColon},          {".f", kFewestFraction},        {".3f", fraction(3, true)},
    {".6f", fraction(6, true)},    {".9f", fraction(9, true)},     {"3f", fraction(3, false)},
    {"6f", fraction(6, false)},    {"9f", kNanos},
};

std::optional<Padding> padding_modifier(char c) {
  switch (c) {
    case '-': return Padding::none;
    case '_': return Padding::spaces;
    case '0': return Padding::zeros;
    default: return std::nullopt;
  }
}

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
  const size_t end = std::min(fmt.size(), offending + utf8_sequence_length(fmt[offending]));
  return Error("invalid format string: unknown directive '" + std::string(fmt.substr(start, end - start)) +
               "' at position " + std::to_string(start));
}

// Reads one of the longer spellings at `pos`, inside the directive that starts at `start`.
Result<const Spelling*> read_longer_directive(std::string_view fmt, size_t start, size_t pos) {
  const std::string_view rest = fmt.substr(pos);
  size_t matched = 0;  // the longest beginning of a spelling that `rest` starts with
  for (const Spelling& spelling : kLongerDirectives) {
    if (rest.starts_with(spelling.text)) return &spelling;
    matched = std::max(matched, static_cast<size_t>(std::ranges::mismatch(rest, spelling.text).in1 - rest.begin()));
  }
  if (matched == rest.size()) return incomplete_directive(fmt, start);
  return unknown_directive(fmt, start, pos + matched);
}

bool is_numeric(std::span<const Piece> pieces) {
  return pieces.size() == 1 && pieces[0].kind == Piece::Kind::number;
}

// The wall clock a format reads from, with the day count the calendar fields derive from.
struct Moment {
  explicit Moment(const Time& t)
      : time(t), clock(wall_clock(t)), days(days_from_civil(clock.year, clock.month, clock.day)) {}

  int64_t days_into_year() const { return days - days_from_civil(clock.year, 1, 1); }

  const Time& time;
  const WallClock clock;
  const int64_t days;
};

int64_t field_value(Field field, const Moment& moment) {
  const WallClock& clock = moment.clock;
  switch (field) {
    case Field::year: return clock.year;
    case Field::century: return floor_div(clock.year, 100);
    case Field::year_of_century: return floor_mod(clock.year, 100);
    case Field::month: return clock.month;
    case Field::day: return clock.day;
    case Field::day_of_year: return moment.days_into_year() + 1;
    case Field::hour: return clock.hour;
    case Field::hour12: return clock.hour % 12 == 0 ? 12 : clock.hour % 12;
    case Field::minute: return clock.minute;
    case Field::second: return written_second(clock);
    // Weeks counted from the year's first Sunday or Monday; the days before it are week 0.
    case Field::week_from_sunday: return (moment.days_into_year() + 7 - weekday_from_days(moment.days)) / 7;
    case Field::week_from_monday: return (moment.days_into_year() + 8 - iso_weekday_from_days(moment.days)) / 7;
    case Field::iso_year: return iso_week_from_days(moment.days).year;
    case Field::iso_year_of_century: return floor_mod(iso_week_from_days(moment.days).year, 100);
    case Field::iso_week: return iso_week_from_days(moment.days).week;
    case Field::weekday_from_sunday: return weekday_from_days(moment.days);
    case Field::weekday_from_monday: return iso_weekday_from_days(moment.days);
    case Field::unix_seconds: return moment.time.utc_seconds;
  }
  __builtin_unreachable();
}

constexpr std::string_view kWeekdayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};
constexpr std::string_view kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};

// Every English weekday and month name abbreviates to its first three letters.
std::string_view words_text(Words which, const Moment& moment) {
  const std::string_view weekday = kWeekdayNames[weekday_from_days(moment.days)];
  const std::string_view month = kMonthNames[moment.clock.month - 1];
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
  if (padding) ++pos;
  if (pos == fmt.size()) return incomplete_directive(fmt, start);

  std::span<const Piece> pieces = one_character_directive(fmt[pos]);
  size_t end = pos + 1;
  if (pieces.empty()) {
    ZARN_TRY(const Spelling* spelling, read_longer_directive(fmt, start, pos));
    pieces = single(spelling->piece);
    end = pos + spelling->text.size();
  }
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
    out.append(fmt.substr(pos, percent - pos));
    if (percent == std::string_view::npos) return out;
    ZARN_TRY(pos, render_directive(fmt, percent, moment, out));
  }
}

}  // namespace zarn
