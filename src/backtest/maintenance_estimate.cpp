#include "backtest/maintenance_estimate.hpp"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "types/market/symbol.hpp"

namespace zarn {

double Approximated::of(const Decimal& figure) {
  // The same bytes are the same figure; a copy of an unchanged figure has the same bytes, so the comparison costs
  // next to nothing on the minutes where nothing changed, and an equal figure written anew costs a conversion.
  if (std::memcmp(&figure, &exact, sizeof(Decimal)) == 0) return value;
  std::memcpy(&exact, &figure, sizeof(Decimal));
  value = std::strtod(figure.to_string().c_str(), nullptr);
  return value;
}

Estimate estimate(std::span<MarginedSwap> swaps, const Decimal& margin_total, Approximated& margin) {
  constexpr double kSafety = 1e-6;
  double value = 0, maintenance = 0, magnitude = 0;
  bool held = false;
  for (MarginedSwap& swap : swaps) {
    for (int index = 0; index < 2; ++index) {
      const Decimal& size = swap.sizes[index]->total;
      if (size.is_zero()) continue;
      const double* fed = swap.records->symbol->fed_price.load(std::memory_order_acquire);
      if (fed == nullptr) return Estimate::Undecided;
      held = true;
      const double quantity = swap.held[index].of(size);
      const double entry = swap.entries[index].of(swap.sides[index]->price);
      value += (index == 0 ? *fed - entry : entry - *fed) * quantity;
      maintenance += quantity * *fed * swap.approximate_rate;
      magnitude += std::fabs(quantity) * (std::fabs(*fed) + std::fabs(entry));
    }
  }
  if (!held) return Estimate::NothingHeld;
  const double total = margin.of(margin_total);
  value += total;
  magnitude += std::fabs(total);
  return value - maintenance > magnitude * kSafety ? Estimate::ClearlyAbove : Estimate::Undecided;
}

}  // namespace zarn
