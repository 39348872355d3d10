#pragma once

#include <Python.h>

#include "helpers/error/result.hpp"
#include "py/args.hpp"
#include "py/ref.hpp"

namespace zarn {

// The results' exact columns are Python integers at one scale; these take a column as a list of int and work at
// 128 bits, returning None when a magnitude is 2^127 or more, for the caller to use Python's integers instead.

// `__quotients(numerators, denominators)`: each numerator over its denominator (a list of int of the same length,
// or one int for all) as the nearest float64, ties to even, NaN over 0: the bytes of a float64 array.
Result<py::Ref> quotients_py(PyObject* module, const py::Arguments& arguments);

// `__decimal_words(ints, scale)`: (fewest, words) with `fewest` the fewest fractional digits that write every
// int / 10^scale exactly and `words` the bytes of their decimal128 values at that scale, or None for `words`
// when one has more than 38 digits there.
Result<py::Ref> decimal_words_py(PyObject* module, const py::Arguments& arguments);

// `__spot_costs(buys, units, before, after, paid, proceeds, held_unit, size_unit)`: (realised, costs) of the
// fills of one spot side, as `spot_costs` works them out (helpers/exact/spot_costs.hpp), lists of int.
Result<py::Ref> spot_costs_py(PyObject* module, const py::Arguments& arguments);

// `__scaled_texts(offsets, data, first, count, scale)`: (ints, words) of the figures `first` to `first + count`
// of a pyarrow string array's buffers, plain decimal texts, as Python integers at `scale` and the bytes of their
// decimal128 values at it (None when one has more than 38 digits there). ValueError for another text.
Result<py::Ref> scaled_texts_py(PyObject* module, const py::Arguments& arguments);

}  // namespace zarn
