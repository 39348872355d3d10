#include "backtest/run.hpp"

#include <chrono>
#include <vector>

#include "backtest/funding_schedule.hpp"
#include "backtest/funding_settlement.hpp"
#include "backtest/instrument_records.hpp"
#include "backtest/liquidation.hpp"
#include "backtest/load_candles.hpp"
#include "backtest/price_feed.hpp"
#include "backtest/process_orders.hpp"
#include "context/flush.hpp"
#include "context/log.hpp"
#include "helpers/time/civil_date.hpp"
#include "helpers/time/duration.hpp"
#include "types/base/record.hpp"

namespace zarn {
namespace {

constexpr int64_t kSecondsPerStep = 60;
constexpr uint64_t kStepsPerInterruptCheck = 16;

// The bar-close callbacks of the strategy's helpers, if it has any; then Minutely at every step, Hourly on the
// hour and Daily at midnight, on the clock's own wall-clock reading.
Status call_timers(const Strategy& strategy, const Time& clock) {
  ZARN_CHECK(on_bar_close(strategy));
  ZARN_CHECK(on_timer(strategy, Timer::Minutely));
  // The time of day needs no calendar: the local second count, taken modulo an hour and a day. A leap second
  // counts as the second before it, in the same minute.
  const int64_t local_seconds = clock.utc_seconds + clock.offset;
  if (floor_mod(local_seconds, 3600) >= 60) return Status::success();
  ZARN_CHECK(on_timer(strategy, Timer::Hourly));
  if (floor_mod(local_seconds, kSecondsPerDay) >= 3600) return Status::success();
  return on_timer(strategy, Timer::Daily);
}

// The context and the engine hold each other for the life of the process, and so would every candle table a run
// loaded. Nothing reads the tables once a run is over (the next run loads them again), so the run lets them go.
struct CandleRelease {
  ContextData& context;
  ~CandleRelease() {
    std::unique_lock lock(context.mutex);
    context.candles = {};
  }
};

}  // namespace

Status run_backtest(BacktestData& backtest) {
  const auto started = std::chrono::steady_clock::now();
  const std::shared_ptr<ContextData> context = read_field(backtest, &BacktestData::context);
  std::vector<InstrumentRecords> instruments = instrument_records(*context);
  std::vector<Codes> codes;
  for (const InstrumentRecords& instrument : instruments) codes.push_back(instrument.code);

  // Funding is checked first: a run it cannot cover fails before any history reaches the strategy.
  ZARN_TRY(FundingSchedule funding, FundingSchedule::load(backtest, instruments));
  const CandleRelease release_candles_at_the_end{*context};
  ZARN_CHECK(load_candles(backtest, codes));
  const Exchange exchange = open_exchange(backtest, std::move(instruments));
  ZARN_TRY(Liquidation liquidation, Liquidation::open(backtest, exchange));
  const Strategy& strategy = *exchange.strategy;
  const Time end = read_field(backtest, &BacktestData::end);
  // Only the run moves the offset, so it keeps its own count and stores each step's.
  uint64_t row = read_field(backtest, &BacktestData::offset);
  ZARN_TRY(const PriceFeeds feeds, open_price_feeds(*context, exchange.instruments, row));

  for (Time clock = read_field(backtest, &BacktestData::begin); clock <= end;) {
    // Ctrl-C is looked for every sixteenth step: one look costs near a tenth of a step whose hooks are C
    // functions, and sixteen steps stay well under a millisecond (hooks written in Python look at every call).
    if (row % kStepsPerInterruptCheck == 0) ZARN_CHECK(check_interrupts());
    // The two fields a step writes go without their records' locks, which cost more than the rest of an idle
    // step's own work: the run holds the interpreter lock throughout and lets it go only inside the hooks' Python
    // code, between steps' writes, and every reader holds it while reading, so none can see a write half-done.
    context->time = clock;
    ZARN_CHECK(feeds.set_opening_prices(row));
    ZARN_CHECK(flush(*context));
    if (const auto due = funding.due(row); !due.empty()) ZARN_CHECK(settle_funding(exchange, due));
    ZARN_CHECK(liquidation.check(exchange));
    ZARN_CHECK(process_orders(exchange));
    ZARN_CHECK(notify(strategy, Hook::BacktestTick));
    ZARN_CHECK(call_timers(strategy, clock));
    ZARN_TRY(clock, add_seconds(clock, kSecondsPerStep));
    backtest.offset = ++row;
  }

  ZARN_CHECK(notify(strategy, Hook::Stop));
  log(*context, LogSource::Engine, LogLevel::Info,
      "回测完成. 耗时: " + format_duration(std::chrono::steady_clock::now() - started));
  return Status::success();
}

}  // namespace zarn
