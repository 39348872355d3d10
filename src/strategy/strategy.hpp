#pragma once

#include <cstdint>
#include <memory>

#include "helpers/error/result.hpp"
#include "types/base/enums.hpp"
#include "types/order/order.hpp"
#include "types/position/direction_position.hpp"

namespace arrow {
class Table;
}

namespace zarn {

// The twelve hooks, in the order they are resolved.
enum class Hook : uint8_t {
  InjectContext,
  InjectBacktest,
  Init,
  Stop,
  HistoryCandle,
  Candle,
  BacktestTick,
  Timer,
  Position,
  Order,
  Cash,
  Margin,
};
inline constexpr size_t kHookCount = 12;

// The strategy's resolved hooks. It holds Python objects, so it is defined on the binding side
// (strategy_py.hpp); the engine only calls the hooks through the operations below. Each converts its arguments,
// calls the hook, drops the result and returns the hook's exception as an error.
struct Strategy;

Status on_order(const Strategy& strategy, std::shared_ptr<OrderData> order);
Status on_position(const Strategy& strategy, std::shared_ptr<DirectionPositionData> side);
Status on_timer(const Strategy& strategy, Timer timer);
// The candle table reaches the hook as a pyarrow.RecordBatch sharing the table's buffers.
Status on_history_candle(const Strategy& strategy, Codes code, std::shared_ptr<arrow::Table> table);
// The bar-close hook, when the strategy has one; success at once otherwise.
Status on_bar_close(const Strategy& strategy);
// A hook that takes no argument: Stop, BacktestTick, Cash or Margin.
Status notify(const Strategy& strategy, Hook hook);

// The signals that arrived meanwhile (Ctrl-C): their handlers run, and the exception one raises is the error,
// which ends a run as a hook's exception does. Hooks written in Python check for themselves; this covers the
// steps whose hooks are C functions.
Status check_interrupts();

}  // namespace zarn
