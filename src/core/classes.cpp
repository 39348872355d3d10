/*
 * Pairs each public Python name with the function that yields its lazy type. The table holds
 * function pointers, so building it creates no type object; that is left to the module's setup,
 * which walks the entries and calls get() on each.
 */
#include "core/classes.hpp"

#include "backtest/backtest_type.hpp"
#include "context/context_type.hpp"
#include "types/base/enum_type.hpp"
#include "types/base/volume_type.hpp"
#include "types/market/candle_type.hpp"
#include "types/market/funding_rate_type.hpp"
#include "types/market/symbol_type.hpp"
#include "types/order/order_type.hpp"
#include "types/position/direction_position_type.hpp"
#include "types/position/position_type.hpp"

namespace zarn {

std::span<const ClassEntry> public_classes() {
  // Static because the returned span only points at the array, which must outlive the call. Moving
  // an entry changes the order of __all__.
  static const ClassEntry entries[] = {
      {"LogLevel", EnumType<LogLevel>::lazy_type},
      {"Mode", EnumType<Mode>::lazy_type},
      {"Market", EnumType<Market>::lazy_type},
      {"Direction", EnumType<Direction>::lazy_type},
      {"Side", EnumType<Side>::lazy_type},
      {"OrderStatus", EnumType<OrderStatus>::lazy_type},
      {"Interval", EnumType<Interval>::lazy_type},
      {"Timer", EnumType<Timer>::lazy_type},
      {"Coins", EnumType<Coins>::lazy_type},
      {"Codes", EnumType<Codes>::lazy_type},
      {"Volume", volume_type},
      {"Order", order_type},
      {"DirectionPosition", direction_position_type},
      {"Position", position_type},
      {"Candle", candle_type},
      {"FundingRate", funding_rate_type},
      {"Symbol", symbol_type},
      {"Context", context_type},
      {"Backtest", backtest_type},
  };
  return entries;
}

}  // namespace zarn
