#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "helpers/decimal/decimal.hpp"

namespace zarn::testing {

inline constexpr std::string_view kMaxDecimal = "79228162514264337593543950335";  // 2^96 - 1

// A Decimal from its text; text that does not parse fails the test and gives 0.
inline Decimal number(std::string_view text) {
  const auto parsed = Decimal::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? *parsed : Decimal();
}

inline std::string text(Decimal value) { return value.to_string(); }

}  // namespace zarn::testing
