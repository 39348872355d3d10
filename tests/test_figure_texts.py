"""The core's copies out of the fill rows: the figure texts into the buffers of one string column, and the other
items into a list per position."""

import numpy as np
import pyarrow as pa
import pytest

from zarn.__core import __figure_texts as figure_texts
from zarn.__core import __row_columns as row_columns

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


@pytest.mark.parametrize("rows", [ROWS, list(ROWS), iter(ROWS)], ids=["tuple", "list", "iterator"])
def test_row_columns_are_zips_columns_at_the_positions_asked_for(rows):
    assert row_columns(rows, [3, 0]) == (["x", "y"], [1, 2])
    assert row_columns((), [0, 1]) == ([], [])


@pytest.mark.parametrize("rows, positions, error, message", [
    (5, [0], TypeError, "argument 'rows': a sequence of rows is needed"),
    (ROWS, [4], TypeError, "row 0 is no tuple of 5 items or more"),
    ((("1",), ["2"]), [0], TypeError, "row 1 is no tuple of 1 items or more"),
    (ROWS, [-1], ValueError, "position -1 is no item of a row"),
    (ROWS, ["0"], TypeError, "argument 'positions': 'str' object cannot be interpreted as an integer"),
])
def test_row_columns_refuse_rows_that_are_no_tuples_long_enough(rows, positions, error, message):
    with pytest.raises(error) as raised:
        row_columns(rows, positions)
    assert str(raised.value) == message
