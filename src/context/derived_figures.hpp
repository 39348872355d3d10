#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "context/context_data.hpp"
#include "helpers/error/result.hpp"

namespace zarn {

// One derived figure, named for the error that reports a difference.
struct Figure {
  std::string_view owner;  // the instrument, or "the context"
  std::string name;
  Decimal value;
};

using DerivedFigures = std::vector<Figure>;

// Every figure the account refresh writes, in map order: the context's P&L, cash and margin held back, and per
// instrument both sides, the position and its live orders.
DerivedFigures derived_figures(const ContextData& context);

// Fails, naming the first figure that differs in value or scale. Both lists come from the same instruments and
// orders, which a refresh does not change, so they pair up.
Status compare_figures(const DerivedFigures& skipping, const DerivedFigures& full);

}  // namespace zarn
