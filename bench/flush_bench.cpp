// Nanoseconds per account refresh for 1, 10 and 395 instruments, without and with 20 live orders, both as run
// (settled idle instruments skipped) and recomputing every instrument from scratch, and the heap allocations a
// refresh makes once the figures exist (there should be none). bench/flush_python.py builds the same accounts in
// plain Python; bench/flush_compare.sh runs both.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "context/flush.hpp"
#include "types/base/catalogue.hpp"
#include "types/base/codes.hpp"
#include "types/position/position.hpp"

namespace {

std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  std::fputs("out of memory\n", stderr);
  std::abort();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using namespace zarn;

Decimal number(const std::string& text) { return *Decimal::parse(text); }

// Instruments alternate swap, spot, swap, ... while both last, then take the remaining spot pairs: 1 is a swap,
// 10 are five of each, 395 is the whole catalogue.
Codes instrument_code(int index) {
  constexpr int kSwapCount = catalogue::kCodeCount - catalogue::kSpotCount;
  const int pair = index / 2;
  if (index < 2 * kSwapCount) {
    return Codes(index % 2 == 0 ? catalogue::kSpotCount + pair : pair);
  }
  return Codes(index - kSwapCount);
}

// The account shared with the Python version, laid out like a run in progress: every instrument priced around
// 100, a long on every 80th instrument and a short on every 80th swap between them, leverages that divide exactly,
// and the orders spread evenly, resting below or above the price. Most of the 395 instruments are idle.
std::shared_ptr<ContextData> make_account(int instrument_count, int order_count) {
  static constexpr const char* kLevers[] = {"5", "10", "20", "2"};
  auto context = std::make_shared<ContextData>();
  context->cash->total = number("10000");
  context->margin->total = number("10000");
  for (int i = 0; i < instrument_count; ++i) {
    const Codes code = instrument_code(i);
    auto symbol = std::make_shared<SymbolData>();
    symbol->code = code;
    symbol->last_price = number(std::to_string(100 + i % 7) + ".25");
    symbol->position = new_position(code, number(is_swap(code) ? kLevers[i % 4] : "1"));
    PositionData& position = *symbol->position;
    if (i % 80 == 0) {
      position.long_side->size->total = number("1.5");
      position.long_side->price = number("98.4");
    }
    if (is_swap(code) && i % 80 == 40) {
      position.short_side->size->total = number("2");
      position.short_side->price = number("103.1");
    }
    context->symbols->symbols.insert(code, std::move(symbol));
  }
  for (int k = 0; k < order_count; ++k) {
    const int i = k * instrument_count / order_count;
    const Codes code = instrument_code(i);
    auto order = std::make_shared<OrderData>();
    order->id = "order-" + std::to_string(k);
    order->code = code;
    const bool is_short = is_swap(code) && k % 2 == 1;
    order->direction = is_short ? Direction::Short : Direction::Long;
    order->side = is_short ? Side::Sell : Side::Buy;
    order->status = k % 3 == 0 ? OrderStatus::New : OrderStatus::Pending;
    order->size = number("0.5");
    order->price = number(std::to_string(is_short ? 110 + k % 5 : 90 + k % 5) + ".5");
    insert_order(*find_symbol(*context->symbols, code)->position->orders, std::move(order));
  }
  return context;
}

void refresh(ContextData& context) {
  const Status status = flush(context);
  if (!status.ok()) {
    std::fprintf(stderr, "refresh failed: %s\n", status.error().message().c_str());
    std::exit(1);
  }
}

// The best of several rounds of at least 50 ms each, so that a busy machine disturbs the figure less.
double nanoseconds_per_refresh(ContextData& context) {
  constexpr int kRounds = 7;
  constexpr std::chrono::milliseconds kRoundTime{50};
  double best = 0;
  for (int round = 0; round < kRounds; ++round) {
    long count = 0;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration elapsed{};
    do {
      for (int i = 0; i < 16; ++i) refresh(context);
      count += 16;
      elapsed = std::chrono::steady_clock::now() - start;
    } while (elapsed < kRoundTime);
    const double per_refresh = std::chrono::duration<double, std::nano>(elapsed).count() / count;
    if (round == 0 || per_refresh < best) best = per_refresh;
  }
  return best;
}

double nanoseconds_from_scratch(ContextData& context) {
  const FlushMode mode = flush_mode();
  set_flush_mode(FlushMode::FromScratch);
  const double nanoseconds = nanoseconds_per_refresh(context);
  set_flush_mode(mode);
  return nanoseconds;
}

void measure(int instrument_count, int order_count) {
  const auto context = make_account(instrument_count, order_count);
  refresh(*context);  // the figures exist from here on; later refreshes only overwrite them

  const long allocated_before = allocations.load();
  refresh(*context);
  const long allocated = allocations.load() - allocated_before;

  const double nanoseconds = nanoseconds_per_refresh(*context);
  const double full_nanoseconds = nanoseconds_from_scratch(*context);
  std::printf("instruments=%d orders=%d ns=%.1f full_ns=%.1f allocations=%ld pnl=%s cash=%s/%s margin=%s/%s\n",
              instrument_count, order_count, nanoseconds, full_nanoseconds, allocated, context->pnl.to_string().c_str(),
              context->cash->frozen.to_string().c_str(), context->cash->avail.to_string().c_str(),
              context->margin->frozen.to_string().c_str(), context->margin->avail.to_string().c_str());
}

}  // namespace

int main() {
  for (const int instrument_count : {1, 10, 395}) {
    for (const int order_count : {0, 20}) measure(instrument_count, order_count);
  }
  return 0;
}
