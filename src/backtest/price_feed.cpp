#include "backtest/price_feed.hpp"

#include <cmath>
#include <string>
#include <string_view>

#include "backtest/candle_table.hpp"
#include "backtest/float_text.hpp"
#include "types/base/codes.hpp"
#include "types/base/record.hpp"

namespace zarn {
namespace {

// Decimal::from_double fails exactly for NaN, the infinities and whole numbers of 2^96 or more (every float of 2^52
// or more is whole); the comparison is false for NaN too.
bool converts_to_decimal(double value) { return std::fabs(value) < 0x1p96; }

}  // namespace

// The first row from `first` on whose price does not convert, or the end.
size_t first_unconvertible(std::span<const double> opens, uint64_t first) {
  size_t row = first;
  while (row < opens.size() && converts_to_decimal(opens[row])) ++row;
  return row;
}

Result<PriceFeeds> open_price_feeds(const ContextData& context, std::span<const InstrumentRecords> instruments,
                                    uint64_t first_row) {
  std::vector<PriceFeed> feeds;
  feeds.reserve(instruments.size());
  std::shared_lock lock(context.mutex);
  for (const InstrumentRecords& instrument : instruments) {
    const std::string name(member_name(instrument.code));
    const auto* table = context.candles.find(instrument.code);
    if (table == nullptr) return Error("K线数据缺失. 交易对: " + name);
    const auto opens = opening_prices(**table);
    if (!opens) return Error("开盘价获取失败. 交易对: " + name);
    feeds.push_back(PriceFeed{instrument.code, instrument.symbol, *table, *opens, first_unconvertible(*opens, first_row)});
  }
  return PriceFeeds(std::move(feeds));
}

PriceFeeds::~PriceFeeds() {
  for (const PriceFeed& feed : feeds_) keep_fed_price(*feed.symbol);
}

Status PriceFeeds::set_opening_prices(uint64_t row) const {
  // The columns were checked when the run began, so a step reads no price: an instrument's price is read only when
  // something asks for it. With hundreds of columns whose current rows all fall on the same cache sets, reading
  // each one every minute would miss the cache on most of them.
  for (const PriceFeed& feed : feeds_) {
    if (row >= feed.convertible_until) [[unlikely]] {
      if (row >= feed.opens.size()) {
        return Error("K线数据不足. 交易对: " + std::string(member_name(feed.code)) + ", 行: " + std::to_string(row) +
                     ", 数据大小: " + std::to_string(feed.opens.size()));
      }
      return Error("开盘价转换失败. 交易对: " + std::string(member_name(feed.code)) +
                   ", 开盘价: " + float_text(feed.opens[row]));
    }
    feed_price(*feed.symbol, &feed.opens[row]);
  }
  return Status::success();
}

}  // namespace zarn
