/*
 * Parses a time string, dashed or compact, that may stop after a complete field. str_to_time picks
 * the form, checks the length, fills the missing tail from the form's defaults and lets
 * read_fields read the full-length text by one set of rules. It then checks the day against its
 * month and converts the wall clock at the exchange offset.
 */
#include "helpers/time/parse.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>

#include "helpers/time/wall_clock.hpp"

namespace zarn {
namespace {

// In text order; the values index the rules, the separators and the fields read.
enum FieldIndex { kYear, kMonth, kDay, kHour, kMinute, kSecond, kMillis, kFieldCount };

struct FieldRule {
  uint32_t digits;
  uint32_t min;
  uint32_t max;
};

// Second 60 admits a leap second, and day 31 is only an upper bound, since the month's real length
// is checked later.
constexpr FieldRule kFieldRules[kFieldCount] = {{4, 0, 9999}, {2, 1, 12}, {2, 1, 31}, {2, 0, 23},
                                                {2, 0, 59},   {2, 0, 60}, {3, 0, 999}};

struct Form {
  // The full text of 0000-01-01 00:00:00.000 in this form; its tail completes a shortened input.
  std::string_view defaults;
  // Expected before each field, or '\0' for none.
  std::array<char, kFieldCount> separators;
  // The lengths at which an input may stop: the end of a field.
  std::span<const size_t> lengths;
};

// The shortest is year and month; a year alone has no dash and is read as compact.
constexpr size_t kDashedLengths[] = {7, 10, 13, 16, 19, 23};
constexpr size_t kCompactLengths[] = {4, 6, 8, 10, 12, 14, 17};
constexpr Form kDashed{"0000-01-01 00:00:00.000", {'\0', '-', '-', ' ', ':', ':', '.'}, kDashedLengths};
constexpr Form kCompact{"00000101000000000", {}, kCompactLengths};
// Sizes the completion buffer, so it must be at least the length of the longest defaults.
constexpr size_t kLongestForm = 23;

Error invalid_time_string(std::string_view s) { return Error("无效时间字符串: " + std::string(s)); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// `text` has exactly the full length of `form`, so every field is present and nothing follows the last one.
Result<std::array<uint32_t, kFieldCount>> read_fields(std::string_view text, const Form& form) {
  std::array<uint32_t, kFieldCount> values{};
  size_t pos = 0;
  for (int field = 0; field < kFieldCount; ++field) {
    const char separator = form.separators[field];
    if (separator != '\0' && text[pos++] != separator) return Error("input contains invalid characters");
    const FieldRule& rule = kFieldRules[field];
    uint32_t value = 0;
    for (uint32_t i = 0; i < rule.digits; ++i) {
      const char c = text[pos++];
      if (!is_digit(c)) return Error("input contains invalid characters");
      value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value < rule.min || value > rule.max) return Error("input is out of range");
    values[field] = value;
  }
  return values;
}

}  // namespace

Result<Time> str_to_time(std::string_view s) {
  const Form& form = s.find('-') != std::string_view::npos ? kDashed : kCompact;
  // This check also bounds the copies below, as no listed length exceeds the form's defaults.
  if (std::ranges::find(form.lengths, s.size()) == form.lengths.end()) return invalid_time_string(s);

  char completed[kLongestForm];
  std::memcpy(completed, s.data(), s.size());
  // "2024-02" takes the tail "-01 00:00:00.000" and becomes "2024-02-01 00:00:00.000".
  std::memcpy(completed + s.size(), form.defaults.data() + s.size(), form.defaults.size() - s.size());
  ZARN_TRY(const auto fields, read_fields({completed, form.defaults.size()}, form));

  // Must follow read_fields, whose 1..12 check keeps the month inside the table of days_in_month.
  // It refuses 2023-02-29.
  if (fields[kDay] > days_in_month(fields[kYear], fields[kMonth])) {
    return Error("no possible date and time matching input");
  }
  // A leap second is stored as second 59 with an extra second of nanoseconds: 60.500 becomes 59
  // and 1'500'000'000.
  const bool leap_second = fields[kSecond] == 60;
  const WallClock clock{static_cast<int32_t>(fields[kYear]),
                        fields[kMonth],
                        fields[kDay],
                        fields[kHour],
                        fields[kMinute],
                        leap_second ? 59 : fields[kSecond],
                        fields[kMillis] * 1'000'000 + (leap_second ? kNanosPerSecond : 0)};
  Result<Time> time = time_from_wall_clock(clock, kExchangeOffset);
  if (!time.ok()) return invalid_time_string(s);
  return time;
}

}  // namespace zarn
