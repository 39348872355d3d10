#pragma once

#include <Python.h>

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

}  // namespace zarn::context_methods
