#pragma once

#include <Python.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "context/fill_record.hpp"
#include "helpers/decimal/decimal.hpp"
#include "py/ref.hpp"

namespace zarn::context_methods {

// What a fill's tuple holds: the time in nanoseconds since the epoch, then size, price, fee, the size held and
// entry price of its side, cash.total and margin.total as texts (`fill_figures`); with the order's fields, then its
// id, code, direction, side, remark, kind and liquidation flag as well (`fill_row`, `fill_log`).
enum class FillItems : uint8_t { FiguresOnly, WithFields };

// Makes the tuples of fills in turn. A long log's rows repeat a few values, so where a row holds what the row
// before held (the minute of fills made together, a figure's text that did not move, a remark), it holds the same
// object; members, kinds and flags are always the shared ones. Those objects are all atomic, so no row can be
// part of a cycle, and rows are kept out of the collector's sight: a list of many would otherwise be traversed
// at every pass the allocations trigger.
class FillRows {
 public:
  static constexpr size_t kFigureCount = 7;  // after the time

  explicit FillRows(FillItems items) : items_(items) {}

  Result<py::Ref> row(const FillRecord& fill);

 private:
  Result<py::Ref> time(const Time& time);
  Result<py::Ref> figure(size_t index, const Decimal& value);
  Result<py::Ref> remark(const std::optional<std::string>& remark);

  FillItems items_;
  int64_t nanos_ = 0;
  py::Ref time_;
  struct Figure {
    Decimal value;
    py::Ref text;
  };
  std::array<Figure, kFigureCount> figures_;
  std::string remark_text_;
  py::Ref remark_;
};

}  // namespace zarn::context_methods
