#pragma once

#include <Python.h>

#include "context/fill_record.hpp"
#include "py/args.hpp"
#include "py/ref.hpp"

namespace zarn::context_methods {

// Figures a results recorder reads at every sample and fill, as the plain texts `decimal.Decimal` is built
// from. A text costs a fraction of a Decimal to make, and a fill's figures come in one call rather than a dozen
// property reads.
Result<py::Ref> pnl_text(PyObject* self);
Result<py::Ref> fill_figures(PyObject* self, const py::Arguments& arguments);
// A fill's figures, then its order's id, code, direction, side, remark, kind and liquidation flag: the
// recorder's row in one call.
Result<py::Ref> fill_row(PyObject* self, const py::Arguments& arguments);
// Every placement order entry refused so far, per instrument and reason.
Result<py::Ref> refusals(PyObject* self);

// A fill as the tuple `fill_figures` gives (the time in nanoseconds since the epoch, then size, price, fee, the
// size held and entry price of its side, cash.total and margin.total, as texts), or `fill_row` (then the order's
// fields).
enum class FillItems : uint8_t { FiguresOnly, WithFields };
Result<py::Ref> fill_tuple(const FillRecord& fill, FillItems items);

}  // namespace zarn::context_methods
