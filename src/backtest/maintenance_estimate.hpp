#pragma once

#include <span>

#include "backtest/instrument_records.hpp"
#include "helpers/decimal/decimal.hpp"

namespace zarn {

// A double made from a Decimal, kept with the Decimal it was made from so that it is made again only when the figure
// changes: held sizes, entry prices and margin.total change with fills and payments, not from minute to minute.
struct Approximated {
  Decimal exact;
  double value = 0;

  double of(const Decimal& figure);
};

// A swap of a run as the liquidation check sees it.
struct MarginedSwap {
  const InstrumentRecords* records;
  DirectionPositionData* sides[2];  // long, short
  const VolumeData* sizes[2];       // theirs
  Decimal rate;                     // maintenance
  double approximate_rate;
  Approximated held[2];
  Approximated entries[2];
};

enum class Estimate { NothingHeld, ClearlyAbove, Undecided };

// How the swap account stands against its maintenance margin, worked out in doubles from the fed opening prices and
// the sides' sizes and entry prices: ClearlyAbove only when its value exceeds its maintenance margin by a millionth
// of the sum of the magnitudes involved, many orders beyond any rounding of a few double operations; otherwise, and
// when a held instrument's price is not fed, Undecided, and the exact figures decide. The sides and margin.total are
// read without their locks, as the account refresh reads them: the run holds the interpreter lock, and so does
// every writer of these records while writing.
Estimate estimate(std::span<MarginedSwap> swaps, const Decimal& margin_total, Approximated& margin);

}  // namespace zarn
