"""Coarser candles built from the one-minute table of a run: bars of 5 minutes to a day aligned to the +08:00 clock,
and for each row of the minute table the number of bars finished by then."""

from __future__ import annotations

import array
import dataclasses

import numpy as np
import pyarrow as pa

from ..data.clock import MINUTE_NS

# The periods a strategy may ask for, in minutes, shortest first.
PERIODS = {"1min": 1, "5min": 5, "15min": 15, "1h": 60, "4h": 240, "1d": 1440}

_SHANGHAI_NS = 8 * 60 * MINUTE_NS  # bars start on the +08:00 wall clock, as the timers do


def period_minutes(timeframe: str) -> int:
    """The minutes in a bar of `timeframe`, one of the keys of PERIODS.

    >>> period_minutes("4h")
    240
    """
    minutes = PERIODS.get(timeframe) if isinstance(timeframe, str) else None
    if minutes is None:
        raise ValueError(f"unknown timeframe {timeframe!r}: one of {', '.join(PERIODS)}")
    return minutes


@dataclasses.dataclass(frozen=True)
class Bars:
    """The candles of one timeframe over a run's minute table: `batch`, one row per bar with the minute table's
    seven columns, and `finished`, where `finished[row]` is how many bars are over when the minute of row `row`
    starts (row `len(finished) - 1` is the minute after the table's last)."""

    batch: pa.RecordBatch
    finished: array.array[int]


def minute_bars(minutes: pa.RecordBatch) -> Bars:
    """The minute table itself as bars: at row r the r rows before it are finished."""
    return Bars(minutes, _int_array(np.arange(minutes.num_rows + 1, dtype=np.int64)))


def build_bars(minutes: pa.RecordBatch, period: int) -> Bars:
    """Bars of `period` minutes from the one-minute batch `minutes`, vectorised: each bar starts on a multiple of
    the period on the +08:00 clock and is labelled by that start, as pandas' `resample` labels them (the first bar
    may begin before the table does). It takes the open of its first minute, the highest high, the lowest low,
    the close of its last minute, the summed volume, and is `finish` when all its minutes are. A bar is finished
    from the first minute after its last one on.

    >>> import pyarrow as pa
    >>> from zarn.data.files import candle_table
    >>> start = 1704038400 * 10**9  # 2024-01-01 00:00 +08:00
    >>> table = candle_table([start + i * 60 * 10**9 for i in range(7)], [1, 2, 3, 4, 5, 6, 7], [2] * 7,
    ...                      [0] * 7, [9, 8, 7, 6, 5, 4, 3], [1] * 7)
    >>> bars = build_bars(table.to_batches()[0], 5)
    >>> bars.batch.column("open").to_pylist(), bars.batch.column("close").to_pylist(), list(bars.finished)
    ([1.0, 6.0], [5.0, 3.0], [0, 0, 0, 0, 0, 1, 1, 1])
    """
    times = minutes.column("time").cast(pa.int64()).to_numpy()
    slot = (times + _SHANGHAI_NS) // (period * MINUTE_NS)
    starts = np.flatnonzero(np.diff(slot, prepend=slot[:1] - 1)) if len(times) else np.zeros(0, np.int64)
    ends = np.append(starts[1:], len(times))
    label = slot[starts] * (period * MINUTE_NS) - _SHANGHAI_NS
    columns = {name: minutes.column(name).to_numpy() for name in ("open", "high", "low", "close", "volume")}
    finish = minutes.column("finish").to_numpy(zero_copy_only=False)
    empty = len(starts) == 0
    batch = pa.RecordBatch.from_arrays([
        pa.array(label, minutes.schema.field("time").type),
        pa.array(columns["open"][starts]),
        pa.array(columns["high"][:0] if empty else np.maximum.reduceat(columns["high"], starts)),
        pa.array(columns["low"][:0] if empty else np.minimum.reduceat(columns["low"], starts)),
        pa.array(columns["close"][ends - 1]),
        pa.array(columns["volume"][:0] if empty else np.add.reduceat(columns["volume"], starts)),
        pa.array(finish[:0] if empty else np.logical_and.reduceat(finish, starts)),
    ], schema=minutes.schema)
    return Bars(batch, _finished_counts(times, label + period * MINUTE_NS))


def _finished_counts(times: np.ndarray, bar_ends: np.ndarray) -> array.array[int]:
    """For each row of `times`, and the minute after the last, the number of bars whose end is at or before it."""
    moments = np.append(times, times[-1] + MINUTE_NS) if len(times) else np.zeros(1, np.int64)
    return _int_array(np.searchsorted(bar_ends, moments, side="right"))


def _int_array(values: np.ndarray) -> array.array[int]:
    """The integers as an array.array, whose items read as Python ints far faster than a numpy array's."""
    return array.array("q", np.ascontiguousarray(values, dtype=np.int64).tobytes())
