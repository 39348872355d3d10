"""What the candle helpers of a `Strategy` keep for one instance: the bars of each timeframe built from the loaded
minute tables, the declared indicators, the bar-close callbacks and the slices of finished candles handed out."""

from __future__ import annotations

import array
import dataclasses
from typing import Any, Callable

import numpy as np
import pyarrow as pa

from ..__core import Codes
from ..__core import __batch_head as _batch_head
from .indicator import Indicator, indicator_function
from .state import StrategyState
from .timeframes import Bars, build_bars, minute_bars, period_minutes


@dataclasses.dataclass(slots=True)
class CandleCursor:
    """The finished candles of one instrument and timeframe handed out last: `shown`, at the row `row`, the first
    `length` rows of `bars`, whose length at each row is `finished[row]`."""

    row: int
    length: int
    shown: pa.RecordBatch
    bars: pa.RecordBatch
    finished: array.array[int]


class Kit:
    """The helpers' state for the strategy instance `strategy`, made at the first use of a helper."""

    def __init__(self, strategy: StrategyState) -> None:
        self._strategy = strategy
        self._bars: dict[tuple[Codes, int], Bars] = {}
        self._indicators: list[Indicator[Any]] = []
        self._callbacks: list[tuple[int, Callable[[Codes, pa.RecordBatch], object]]] = []
        self._due: bytes | None = None  # per row, whether a bar of some callback finishes then; made at first use

    def loaded(self, code: Codes) -> None:
        """Drops what was built from an earlier table of `code` and computes every indicator over the new one."""
        for key in [key for key in self._bars if key[0] == code]:
            del self._bars[key]
        self._due = None
        for indicator in self._indicators:
            indicator.compute(code, self.bars(code, indicator.period))

    def bars(self, code: Codes, period: int) -> Bars:
        """The bars of `period` minutes of `code`, built at the first request after its candles loaded."""
        bars = self._bars.get((code, period))
        if bars is None:
            minutes = self.loaded_candles(code)
            bars = minute_bars(minutes) if period == 1 else build_bars(minutes, period)
            self._bars[(code, period)] = bars
        return bars

    def candles(self, code: Codes, timeframe: str, row: int, cursors: dict[str, dict[Codes, CandleCursor]]
                ) -> pa.RecordBatch:
        """The finished `timeframe` candles of `code` when the minute of row `row` runs, with a cursor in `cursors`
        that `Strategy.candles` moves on from."""
        bars = self.bars(code, period_minutes(timeframe))
        length = bars.finished[row]
        cursor = CandleCursor(row, length, _batch_head(bars.batch, length), bars.batch, bars.finished)
        cursors.setdefault(timeframe, {})[code] = cursor
        return cursor.shown

    def indicator(self, func: Any, columns: tuple[str, ...], timeframe: str, params: dict[str, Any]) -> Indicator[Any]:
        """A new indicator, computed at once over the candles already loaded and over each table loaded later."""
        indicator: Indicator[Any] = Indicator(indicator_function(func), columns or ("close",),
                                              period_minutes(timeframe), params, self._strategy, self.loaded_candles)
        self._indicators.append(indicator)
        for code in self._strategy._zarn_history:
            indicator.compute(code, self.bars(code, indicator.period))
        return indicator

    def on_bar(self, timeframe: str, callback: Callable[[Codes, pa.RecordBatch], object]) -> None:
        """Adds a bar-close callback, kept in order of period (shortest first), then of declaration."""
        if self._strategy._zarn_bar_hook_taken:
            raise RuntimeError("on_bar is declared in __on_init__: the engine takes the bar-close callbacks when "
                               "__on_init__ returns")
        if not callable(callback):
            raise TypeError(f"on_bar needs a callable callback(code, bar), not {type(callback).__name__}")
        self._callbacks.append((period_minutes(timeframe), callback))
        self._callbacks.sort(key=lambda entry: entry[0])

    def bar_close_hook(self) -> Callable[[], None] | None:
        """The hook the engine calls at the start of each minute's timer calls, or None without callbacks."""
        return self._minute if self._callbacks else None

    def _minute(self) -> None:
        """Calls each callback with every bar that finished at the start of this minute."""
        row = self._strategy.backtest.offset
        due = self._due
        if due is None:
            due = self._due = self._due_rows()
        if not due or not due[row]:  # most minutes no bar finishes, and one look says so (none without instruments)
            return
        for period, callback in self._callbacks:
            for code in self._strategy._zarn_history:
                bars = self.bars(code, period)
                finished = bars.finished[row]
                if finished > bars.finished[row - 1]:
                    callback(code, bars.batch.slice(finished - 1, 1))

    def _due_rows(self) -> bytes:
        """For each row of the loaded tables, whether a bar of a callback's period finishes at it for an
        instrument (never at row 0, where nothing was before); empty when the run has no instrument."""
        codes = self._strategy._zarn_history
        tables = [self.bars(code, period).finished for period, _ in self._callbacks for code in codes]
        due = np.zeros(max(map(len, tables), default=0), dtype=bool)
        for finished in tables:
            counts = np.frombuffer(finished, dtype=np.int64)
            due[1:len(counts)] |= counts[1:] > counts[:-1]
        return due.tobytes()

    def loaded_candles(self, code: Codes) -> pa.RecordBatch:
        """The loaded candles of `code`, or the error that says why there are none."""
        history = self._strategy._zarn_history.get(code)
        if history is not None:
            return history
        if not isinstance(code, Codes):
            raise TypeError(f"candles of {code!r}: a Codes member is needed, such as Codes.BTC_SWAP")
        if code not in self._strategy.context.symbols:
            raise ValueError(f"{code} is not an instrument of this backtest")
        raise RuntimeError(f"the candles of {code} are not loaded yet: they load when launche() starts, before "
                           "__on_history_candle__")
