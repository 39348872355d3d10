"""The core's copy of the fill rows' figure texts into the buffers of one string column."""

import numpy as np
import pyarrow as pa
import pytest

from zarn.__core import __figure_texts as figure_texts

ROWS = ((1, "1.5", "-20", "x"), (2, "0.125", "3", "y"))


def _column(made, count):
    offsets, data, digits = made
    text = pa.Array.from_buffers(pa.string(), count, [None, pa.py_buffer(offsets), pa.py_buffer(data)])
    return text.to_pylist(), np.frombuffer(digits, dtype=np.int64).tolist()


@pytest.mark.parametrize("rows", [ROWS, list(ROWS), iter(ROWS)], ids=["tuple", "list", "iterator"])
def test_the_figures_column_after_column_with_their_fractional_digits(rows):
    assert _column(figure_texts(rows, 1, 2), 4) == (["1.5", "0.125", "-20", "3"], [1, 3, 0, 0])


def test_no_rows_or_no_figures_make_an_empty_column():
    assert _column(figure_texts((), 1, 2), 0) == ([], [])
    assert _column(figure_texts(ROWS, 1, 0), 0) == ([], [])


@pytest.mark.parametrize("rows, first, count, error, message", [
    (5, 1, 1, TypeError, "argument 'rows': a sequence of rows is needed"),
    (((1, 2.5),), 1, 1, TypeError, "item 1 of row 0 is 'float', not a str"),
    ((("1",), ["2"]), 0, 1, TypeError, "row 1 is no tuple of 1 items or more"),
    (ROWS, 3, 2, TypeError, "row 0 is no tuple of 5 items or more"),
    (ROWS, -1, 1, ValueError, "items -1 to 0 are no items of a row"),
])
def test_rows_that_are_no_tuples_of_texts_are_refused(rows, first, count, error, message):
    with pytest.raises(error) as raised:
        figure_texts(rows, first, count)
    assert str(raised.value) == message
