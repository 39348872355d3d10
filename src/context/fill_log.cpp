/*
 * Keeps a run's completed orders, funding payments and order counts in a log attached to the
 * context. keep_fill_log has to come first: until then both recording functions return without
 * doing anything, and earlier events are not added later. Order, account and side are read under
 * their own locks before the log's is taken, so the log is locked only for the append or count
 * itself.
 */
#include "context/fill_log.hpp"

#include <mutex>

#include "types/base/record.hpp"
#include "types/market/symbol.hpp"
#include "types/position/position.hpp"

namespace zarn {
namespace {

// Gives each code two neighbouring slots: code 3 with direction 1 lands at 7. This needs Direction
// to be 0 or 1, as a larger value would run into the next code's slots.
size_t side_index(Codes code, Direction direction) {
  return 2 * static_cast<size_t>(code) + static_cast<size_t>(direction);
}

// The funding sums of the run's swap sides as they stand, for a log that starts now.
void read_booked_funding(const ContextData& context, FillLog& log) {
  // The pointers are copied so that the map's lock can be released before symbols, positions and
  // sides are locked.
  std::vector<std::shared_ptr<SymbolData>> swaps;
  {
    const std::shared_ptr<SymbolMap> symbols = read_field(context, &ContextData::symbols);
    std::shared_lock lock(symbols->mutex);
    for (const auto& [code, symbol] : symbols->symbols) {
      if (is_swap(code)) swaps.push_back(symbol);
    }
  }
  for (const auto& symbol : swaps) {
    const auto position = read_field(*symbol, &SymbolData::position);
    for (const auto& side : {read_field(*position, &PositionData::long_side),
                             read_field(*position, &PositionData::short_side)}) {
      // Starting from the current sum keeps funding booked before the log began out of the first
      // payment recorded.
      log.booked[side_index(symbol->code, side->direction)] = read_field(*side, &DirectionPositionData::funding);
    }
  }
}

}  // namespace

void OrderTally::count(Codes code) {
  uint64_t& counted = counts[static_cast<size_t>(code)];
  // The old count is tested, so an instrument is listed at its first event and not again.
  if (counted++ == 0) instruments.push_back(code);
}

void keep_fill_log(ContextData& context) {
  if (fill_log_of(context)) return;
  // The sums are read before the context is locked for the write: reading them takes the context's lock too.
  auto log = std::make_shared<FillLog>();
  read_booked_funding(context, *log);
  std::unique_lock lock(context.mutex);
  // Checked again under the exclusive lock, because another thread may have attached a log since
  // the first check. That one stays, with its entries, and the new one is dropped.
  if (!context.fill_log) context.fill_log = std::move(log);
}

std::shared_ptr<FillLog> fill_log_of(const ContextData& context) { return read_field(context, &ContextData::fill_log); }

void record_order_event(const ContextData& context, const OrderData& order) {
  const std::shared_ptr<FillLog> log = fill_log_of(context);
  if (!log) return;
  Codes code{};
  OrderStatus status{};
  {
    // Released before the switch, since a completed order is locked again by read_fill_record.
    std::shared_lock lock(order.mutex);
    code = order.code;
    status = order.status;
  }
  switch (status) {
    case OrderStatus::New: {
      std::unique_lock lock(log->mutex);
      log->placed.count(code);
      return;
    }
    case OrderStatus::Cancel: {
      std::unique_lock lock(log->mutex);
      log->cancelled.count(code);
      return;
    }
    case OrderStatus::Complete: {
      FillRecord fill = read_fill_record(context, order);
      std::unique_lock lock(log->mutex);
      log->fills.push_back(std::move(fill));
      return;
    }
    case OrderStatus::Pending:
      return;
  }
}

Status record_funding(const ContextData& context, Codes code, const DirectionPositionData& side) {
  const std::shared_ptr<FillLog> log = fill_log_of(context);
  if (!log) return Status::success();
  const Decimal sum = read_field(side, &DirectionPositionData::funding);
  const Time now = read_field(context, &ContextData::time);
  std::unique_lock lock(log->mutex);
  Decimal& booked = log->booked[side_index(code, side.direction)];
  if (sum == booked) return Status::success();
  // The side holds a running sum, so the payment is the difference: a sum going from 1.5 to 1.2
  // logs -0.3. If the subtraction fails, neither the list nor `booked` has changed.
  ZARN_TRY(const Decimal amount, sub(sum, booked));
  // The number of fills is taken under the same lock as the append, which fixes where the payment
  // falls among them.
  log->funding.push_back({now, code, side.direction, amount, log->fills.size()});
  booked = sum;
  return Status::success();
}

}  // namespace zarn
