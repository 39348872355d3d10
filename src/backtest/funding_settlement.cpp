/*
 * Applies due funding events to the held sides of each swap, long before short. For each side the
 * payment is worked out in full, written to the margin and the side, and then followed by the
 * refresh, log, record and hook. Any failure returns at once, leaving later sides and events
 * unsettled.
 */
#include "backtest/funding_settlement.hpp"

#include <mutex>
#include <string>

#include "context/fill_log.hpp"
#include "context/flush.hpp"
#include "context/log.hpp"
#include "types/base/codes.hpp"
#include "types/base/record.hpp"

namespace zarn {
namespace {

// What one payment moves: margin.total and the side's funding sum, both worked out before either is written.
struct Payment {
  Decimal size;
  Decimal amount;  // into margin.total: negative when paid
  Decimal margin;
  Decimal funding;
};

// Works out every figure without writing, so an overflow leaves the account untouched. A long of 2
// at price 100 and rate 0.0001 owes 0.02, so its amount is -0.02; a short of the same size gets
// +0.02. A negative rate swaps the signs.
Result<Payment> payment(const DirectionPositionData& side, Decimal size, Decimal price, Decimal rate,
                        const VolumeData& margin) {
  ZARN_TRY(const Decimal notional, mul(size, price));
  ZARN_TRY(const Decimal owed, mul(notional, rate));  // what a long pays when the rate is positive
  const Decimal amount = side.direction == Direction::Long ? owed.negate() : owed;
  ZARN_TRY(const Decimal margin_total, add(read_field(margin, &VolumeData::total), amount));
  ZARN_TRY(const Decimal funding, add(read_field(side, &DirectionPositionData::funding), amount));
  return Payment{size, amount, margin_total, funding};
}

// Takes finished figures only, so no arithmetic can fail between the two writes.
void book(DirectionPositionData& side, VolumeData& margin, const Payment& paid) {
  write_field(margin, &VolumeData::total, paid.margin);
  write_field(side, &DirectionPositionData::funding, paid.funding);
}

void log_payment(const ContextData& context, Codes code, const DirectionPositionData& side, const Payment& paid,
                 Decimal price, Decimal rate) {
  // Checked first so that the text is not built when the line would be dropped.
  if (!log_enabled(context, LogSource::Engine, LogLevel::Debug)) return;
  log(context, LogSource::Engine, LogLevel::Debug,
      "资金费结算. 交易对: " + std::string(member_name(code)) + ", 方向: " +
          std::string(member_name(side.direction)) + ", 数量: " + paid.size.to_string() +
          ", 开盘价: " + price.to_string() + ", 资金费率: " + rate.to_string() + ", 资金费: " +
          paid.amount.to_string() + ", 保证金: " + paid.margin.to_string());
}

Decimal held(const DirectionPositionData& side) {
  return read_field(*read_field(side, &DirectionPositionData::size), &VolumeData::total);
}

bool holds_nothing(const DirectionPositionData& side) { return held(side).is_zero(); }

Status settle_side(const Exchange& exchange, Codes code, DirectionPositionData& side, Decimal price, Decimal rate) {
  // Read on entry, so the short side uses its size as it stands after the long side's margin hook
  // has run.
  const Decimal size = held(side);
  if (size.is_zero()) return Status::success();
  ContextData& context = *exchange.context;
  VolumeData& margin = *read_field(context, &ContextData::margin);
  ZARN_TRY(const Payment paid, payment(side, size, price, rate, margin));
  // Written before the flush, so that the account refresh works from the new margin total.
  book(side, margin, paid);
  ZARN_CHECK(flush(context));
  log_payment(context, code, side, paid, price, rate);
  ZARN_CHECK(record_funding(context, code, side));
  // Comes last, when the strategy's hook finds the payment booked, refreshed and recorded.
  return notify(*exchange.strategy, Hook::Margin);
}

}  // namespace

Status settle_funding(const Exchange& exchange, std::span<const FundingEvent> due) {
  for (const FundingEvent& event : due) {
    // The event's index was made from the list given to FundingSchedule::load, so this list must
    // have the same order.
    const InstrumentRecords& records = exchange.instruments[event.instrument];
    const auto long_side = read_field(*records.position, &PositionData::long_side);
    const auto short_side = read_field(*records.position, &PositionData::short_side);
    if (holds_nothing(*long_side) && holds_nothing(*short_side)) continue;  // most swaps, most hours
    // Read once per event, so both sides settle at the same price even if a hook runs between
    // them.
    const Decimal price = last_price(*records.symbol);
    ZARN_CHECK(settle_side(exchange, records.code, *long_side, price, event.rate));
    ZARN_CHECK(settle_side(exchange, records.code, *short_side, price, event.rate));
  }
  return Status::success();
}

}  // namespace zarn
