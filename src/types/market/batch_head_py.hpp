#pragma once

#include <Python.h>

#include "helpers/error/result.hpp"
#include "py/args.hpp"
#include "py/ref.hpp"

namespace zarn {

// `__batch_head(batch, length)`: the first `length` rows of the pyarrow.RecordBatch `batch` as a new
// pyarrow.RecordBatch over the same buffers, for the strategy helpers' candles of each minute.
Result<py::Ref> batch_head_py(PyObject* module, const py::Arguments& arguments);

}  // namespace zarn
