#pragma once

#include <Python.h>

#include "helpers/error/result.hpp"
#include "py/args.hpp"
#include "py/ref.hpp"

namespace zarn {

// `__figure_texts(rows, first, count)`: the str items `first` to `first + count` of every row (a sequence of
// tuples), column after column, as the buffers of a pyarrow string array, (offsets, data), and each text's
// fractional digits as int64 bytes: the recorder's fill rows made columns in one pass. None when the texts pass
// 2 GiB.
Result<py::Ref> figure_texts_py(PyObject* module, const py::Arguments& arguments);

// `__row_columns(rows, positions)`: a list per position of the items at that position of every row, as
// zip(*rows) gives them but read row after row and only for the positions asked for.
Result<py::Ref> row_columns_py(PyObject* module, const py::Arguments& arguments);

}  // namespace zarn
