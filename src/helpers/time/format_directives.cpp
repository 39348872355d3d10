/*
 * Holds the table that maps directive names to the pieces they print. Small constexpr builders
 * make the pieces, named constants give them static storage, and the composite directives are
 * arrays of those constants. The two lookup functions return spans over this constant data, so
 * callers may keep the spans and pointers into them without owning anything. Nothing here reads a
 * time; the pieces only say which value to print and how.
 */
#include "helpers/time/format_directives.hpp"

namespace zarn::time_format {
namespace {

// Each builder sets just the members its kind uses and leaves the others at the defaults declared
// in Piece.
constexpr Piece literal(char c) { return {.kind = Piece::Kind::literal, .literal = c}; }
// `width` is a minimum, not a limit: a five-digit year still prints in full at width 4.
constexpr Piece number(Field field, int width, Padding padding = Padding::zeros) {
  return {.kind = Piece::Kind::number, .field = field, .width = width, .padding = padding};
}
constexpr Piece words(Words which) { return {.kind = Piece::Kind::words, .words = which}; }
// Here `width` carries the digit count, where 0 asks for the shortest exact form.
constexpr Piece fraction(int digits, bool dot) { return {.kind = Piece::Kind::fraction, .width = digits, .dot = dot}; }
constexpr Piece offset(bool colon) { return {.kind = Piece::Kind::offset, .colon = colon}; }

// These are named objects rather than values built on demand because single() returns a view of
// them.
constexpr Piece kYear = number(Field::year, 4);
constexpr Piece kCentury = number(Field::century, 2);
constexpr Piece kYearOfCentury = number(Field::year_of_century, 2);
constexpr Piece kMonth = number(Field::month, 2);
constexpr Piece kDay = number(Field::day, 2);
// Pads to the same width as kDay with a space, so the second of a month prints as " 2" instead of
// "02".
constexpr Piece kDaySpaced = number(Field::day, 2, Padding::spaces);
// Three digits cover 1..366; 7 January prints as "007".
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
// The value is one digit, so width 1 never pads, and a modifier is accepted but changes nothing.
constexpr Piece kWeekdayFromSunday = number(Field::weekday_from_sunday, 1);
constexpr Piece kWeekdayFromMonday = number(Field::weekday_from_monday, 1);
// Width 1 prints the count without padding, however many digits it has.
constexpr Piece kUnixSeconds = number(Field::unix_seconds, 1);
constexpr Piece kWeekdayShort = words(Words::weekday_short);
constexpr Piece kWeekdayLong = words(Words::weekday_long);
constexpr Piece kMonthShort = words(Words::month_short);
constexpr Piece kMonthLong = words(Words::month_long);
constexpr Piece kMeridiemUpper = words(Words::meridiem_upper);
constexpr Piece kMeridiemLower = words(Words::meridiem_lower);
// Shared by %f and %9f, which therefore print the same text.
constexpr Piece kNanos = fraction(9, false);
// Brings its own dot, so that a zero fraction can leave out dot and digits together; a separate
// literal '.' would remain.
constexpr Piece kFewestFraction = fraction(0, true);
constexpr Piece kOffset = offset(false);
constexpr Piece kOffsetColon = offset(true);
constexpr Piece kTab = literal('\t');
constexpr Piece kNewline = literal('\n');
constexpr Piece kPercent = literal('%');

// The arrays copy the pieces, with their padding. Having more than one piece is also what makes
// the formatter refuse a modifier on them.
constexpr Piece kSlashDate[] = {kMonth, literal('/'), kDay, literal('/'), kYearOfCentury};
constexpr Piece kIsoDate[] = {kYear, literal('-'), kMonth, literal('-'), kDay};
// 2 January 2024 prints as " 2-Jan-2024", with the space from kDaySpaced.
constexpr Piece kDayMonthNameYear[] = {kDaySpaced, literal('-'), kMonthShort, literal('-'), kYear};
constexpr Piece kHourMinute[] = {kHour, literal(':'), kMinute};
constexpr Piece kClock[] = {kHour, literal(':'), kMinute, literal(':'), kSecond};
constexpr Piece kClock12[] = {kHour12, literal(':'), kMinute, literal(':'), kSecond, literal(' '), kMeridiemUpper};
// %c: "%a %b %e %H:%M:%S %Y".
constexpr Piece kDateAndClock[] = {
    kWeekdayShort, literal(' '), kMonthShort, literal(' '), kDaySpaced, literal(' '), kHour,
    literal(':'),  kMinute,      literal(':'), kSecond,     literal(' '), kYear,
};
// %+: "%Y-%m-%dT%H:%M:%S%.f%:z".
constexpr Piece kIso8601[] = {
    kYear,        literal('-'), kMonth,  literal('-'), kDay,    literal('T'),     kHour,
    literal(':'), kMinute,      literal(':'), kSecond,  kFewestFraction, kOffsetColon,
};

// The span points at the argument itself, so pass only constants with static storage; a span over
// a temporary would dangle.
std::span<const Piece> single(const Piece& piece) { return {&piece, 1}; }

// A spelling is the text after '%' and any modifier. None may be the beginning of another, nor
// start with a one-character name, since the reader takes the first match and tries the short
// names first.
constexpr Spelling kLongerDirectives[] = {
    {":z", kOffsetColon},
    {".f", kFewestFraction},
    {".3f", fraction(3, true)},
    {".6f", fraction(6, true)},
    {".9f", fraction(9, true)},
    {"3f", fraction(3, false)},
    {"6f", fraction(6, false)},
    {"9f", kNanos},
};

}  // namespace

// Composite directives return their array, which converts to a span of its full length, and the
// others a span of one piece.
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
    // The cases are crossed: the capital letter gives lowercase "am" or "pm", the small one
    // capitals.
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
    // The first characters of the longer spellings also end here; the empty span tells the caller
    // to try those next.
    default: return {};
  }
}

std::span<const Spelling> longer_directives() { return kLongerDirectives; }

}  // namespace zarn::time_format
