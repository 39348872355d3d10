#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zarn {

// The closed vocabularies of the trading domain. Values are declaration positions; they are also the order.
enum class LogLevel : uint8_t { Trace, Debug, Info, Warn, Error };
enum class Mode : uint8_t { Backtest, Sandbox, Mainnet };
enum class Market : uint8_t { Spot, Swap };
enum class Direction : uint8_t { Long, Short };
enum class Side : uint8_t { Buy, Sell };
enum class OrderStatus : uint8_t { New, Pending, Complete, Cancel };
enum class Interval : uint8_t { Min, Min3, Min5, Min15, Min30, Hour, Hour2, Hour4, Hour8, Hour12, Day, Day3, Week, Month };
enum class Timer : uint8_t { Daily, Hourly, Minutely };

// Instruments and assets index the constant catalogues (see catalogue.hpp).
enum class Codes : uint16_t {};
enum class Coins : uint16_t {};

// Per-enumeration facts the Python class is built from: its name and its members' names in value order.
template <class E>
struct EnumInfo;

#define ZARN_ENUM_INFO(E, ...)                                                    \
  template <>                                                                     \
  struct EnumInfo<E> {                                                            \
    static constexpr std::string_view name = #E;                                  \
    static constexpr std::array<std::string_view, std::size({__VA_ARGS__})> members{__VA_ARGS__}; \
    static constexpr uint16_t count = members.size();                             \
    static constexpr std::string_view member(uint16_t value) { return members[value]; } \
  }

ZARN_ENUM_INFO(LogLevel, "Trace", "Debug", "Info", "Warn", "Error");
ZARN_ENUM_INFO(Mode, "Backtest", "Sandbox", "Mainnet");
ZARN_ENUM_INFO(Market, "Spot", "Swap");
ZARN_ENUM_INFO(Direction, "Long", "Short");
ZARN_ENUM_INFO(Side, "Buy", "Sell");
ZARN_ENUM_INFO(OrderStatus, "New", "Pending", "Complete", "Cancel");
ZARN_ENUM_INFO(Interval, "Min", "Min3", "Min5", "Min15", "Min30", "Hour", "Hour2", "Hour4", "Hour8", "Hour12", "Day",
               "Day3", "Week", "Month");
ZARN_ENUM_INFO(Timer, "Daily", "Hourly", "Minutely");

#undef ZARN_ENUM_INFO

template <class E>
constexpr std::string_view member_name(E value) {
  return EnumInfo<E>::member(static_cast<uint16_t>(value));
}

}  // namespace zarn
