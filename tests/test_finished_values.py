"""`zarn.__core.__finished_values`: an indicator's values read by position among the finished ones at the running
backtest's row, as Python floats, with the indicator's own IndexError beyond them."""

import array

import pytest

from zarn import Backtest, Strategy
from zarn.__core import __finished_values as _finished_values

VALUES = [0.5, 1.5, 2.5, 3.5, 4.5, 5.5]


def backtest_at(row):
    """A backtest not yet launched, whose row is its history size."""
    return Backtest(Strategy, None, "2024-01-01", "2024-01-02", [], history_size=row)


def read(row, counts, key):
    values = array.array("d", VALUES).tobytes()
    counted = None if counts is None else array.array("q", counts).tobytes()
    return _finished_values(backtest_at(row), values, counted, "sma")[key]


@pytest.mark.parametrize("row, counts, key, value", [
    (4, None, -1, 3.5), (4, None, -4, 0.5), (4, None, 0, 0.5), (4, None, 3, 3.5),
    (6, None, -1, 5.5),
    (2, [0, 0, 1, 1, 2, 2, 3], -1, 0.5), (5, [0, 0, 1, 1, 2, 2, 3], -2, 0.5), (6, [0, 0, 1, 1, 2, 2, 3], 2, 2.5),
])
def test_reads_among_the_finished(row, counts, key, value):
    assert read(row, counts, key) == value and type(read(row, counts, key)) is float


@pytest.mark.parametrize("row, counts, key, count", [
    (4, None, 4, 4), (4, None, -5, 4), (0, None, -1, 0), (0, None, 0, 0),
    (1, [0, 0, 1], -1, 0), (2, [0, 0, 1], 1, 1), (4, None, 2**70, 4), (4, None, -2**70, 4),
])
def test_beyond_the_finished_is_the_indicators_index_error(row, counts, key, count):
    with pytest.raises(IndexError) as raised:
        read(row, counts, key)
    assert str(raised.value) == f"index {key} is out of range for the {count} finished values of indicator sma"


@pytest.mark.parametrize("arguments, error, message", [
    ((None, b"", None, "x"), TypeError, "argument 'backtest': a Backtest is needed"),
    (("backtest", b"123", None, "x"), TypeError, "argument 'values': bytes of whole 8-byte items are needed"),
    (("backtest", bytearray(8), None, "x"), TypeError, "argument 'values': bytes of whole 8-byte items are needed"),
    (("backtest", bytes(8), array.array("q", [0, 2]).tobytes(), "x"), ValueError,
     "a finished count beyond the values"),
])
def test_refuses(arguments, error, message):
    arguments = tuple(backtest_at(1) if argument == "backtest" else argument for argument in arguments)
    with pytest.raises(error) as raised:
        _finished_values(*arguments)
    assert str(raised.value) == message


def test_a_row_past_the_values_is_refused_not_read():
    with pytest.raises(IndexError, match="^array index out of range$"):
        read(9, None, 7)
