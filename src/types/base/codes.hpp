/*
 * Ties Codes and Coins values to the constant catalogue tables: a value is a row index, used
 * without a bounds check, so it must stay below the matching count.
 */
#pragma once

#include <string_view>

#include "types/base/catalogue.hpp"
#include "types/base/enums.hpp"

namespace zarn {

template <>
struct EnumInfo<Codes> {
  static constexpr std::string_view name = "Codes";
  static constexpr uint16_t count = catalogue::kCodeCount;
  static constexpr std::string_view member(uint16_t value) { return catalogue::kCodes[value].name; }
};

template <>
struct EnumInfo<Coins> {
  static constexpr std::string_view name = "Coins";
  static constexpr uint16_t count = catalogue::kCoinCount;
  static constexpr std::string_view member(uint16_t value) { return catalogue::kCoins[value].name; }
};

constexpr const catalogue::CodeRow& row(Codes code) { return catalogue::kCodes[static_cast<uint16_t>(code)]; }
// The index alone decides, so spot rows must precede all swap rows in the table: were kSpotCount
// 3, values 0 to 2 would be spot and 3 onwards swap.
constexpr bool is_spot(Codes code) { return static_cast<uint16_t>(code) < catalogue::kSpotCount; }
constexpr bool is_swap(Codes code) { return !is_spot(code); }
constexpr Market market(Codes code) { return is_spot(code) ? Market::Spot : Market::Swap; }

}  // namespace zarn
