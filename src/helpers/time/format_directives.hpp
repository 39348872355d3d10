#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "helpers/time/text_parts.hpp"

namespace zarn::time_format {

// The catalogue of strftime-style directives: what each one renders, as a short run of pieces.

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

// The directive named by one character (a letter, '%' or '+'); empty for any other character.
std::span<const Piece> one_character_directive(char name);

// The directives spelled with more than one character: ":z" and the fractions ".f", ".3f", "3f" and so on.
struct Spelling {
  std::string_view text;
  Piece piece;
};
std::span<const Spelling> longer_directives();

}  // namespace zarn::time_format
