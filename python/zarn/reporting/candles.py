"""The candles a price chart shows when zoomed in: the run's minutes, or bars of a few minutes to a day built from
them when a run is too long for every minute to travel in the page."""

from __future__ import annotations

import dataclasses
from typing import Any

import numpy as np
import pyarrow as pa

from ..strategy.timeframes import PERIODS as TIMEFRAMES
from .clock import MINUTE_MS, wall_clock

# Bar lengths in minutes, finest first: the timeframes a strategy's candles come in, on the +08:00 clock.
PERIODS = tuple(TIMEFRAMES.values())
# The most bars a chart carries: a year of minutes makes 8,760 hourly bars, a month 8,640 bars of five minutes.
BAR_BUDGET = 20_000

Floats = np.ndarray[Any, np.dtype[np.float64]]


@dataclasses.dataclass(frozen=True)
class Candles:
    """Bars of `minutes` minutes: `start` (the +08:00 wall clock of each bar's first minute) and the prices."""

    minutes: int
    start: np.ndarray[Any, np.dtype[np.datetime64]]
    open: Floats
    high: Floats
    low: Floats
    close: Floats

    @property
    def period_ms(self) -> int:
        return self.minutes * MINUTE_MS

    def __len__(self) -> int:
        return len(self.start)


def candles(prices: pa.RecordBatch, budget: int | None = None) -> Candles:
    """The candles of a recording's prices (`time`, `open`, `high`, `low`, `close` per minute) at the finest
    period of `PERIODS` that gives at most `budget` (by default `BAR_BUDGET`) bars; the coarsest otherwise. A bar
    has the first open, the highest high, the lowest low and the last close of its minutes."""
    budget = BAR_BUDGET if budget is None else budget
    times = wall_clock(prices.column("time"))
    columns = {name: prices.column(name).to_numpy(zero_copy_only=False) for name in ("open", "high", "low", "close")}
    minutes = PERIODS[-1]
    if len(times):
        span = int((times[-1] - times[0]).astype("int64")) // MINUTE_MS + 1
        minutes = next((period for period in PERIODS if -(-span // period) <= budget), PERIODS[-1])
    if minutes == 1:
        return Candles(1, times, columns["open"], columns["high"], columns["low"], columns["close"])
    period = minutes * MINUTE_MS
    bars = times.astype("int64") // period
    starts = np.flatnonzero(np.concatenate(([True], bars[1:] != bars[:-1]))) if len(bars) else np.zeros(0, np.intp)
    ends = np.concatenate((starts[1:], [len(bars)])) - 1
    return Candles(minutes, (bars[starts] * period).astype("datetime64[ms]"), columns["open"][starts],
                   np.maximum.reduceat(columns["high"], starts) if len(starts) else columns["high"],
                   np.minimum.reduceat(columns["low"], starts) if len(starts) else columns["low"],
                   columns["close"][ends])
