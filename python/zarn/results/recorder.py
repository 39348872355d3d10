"""Records what a backtest did: the account at every timer event of one period, every fill with the P&L it
realised, how many orders each instrument placed and cancelled, and the opening price of every minute."""

from __future__ import annotations

import collections
import datetime
from decimal import Decimal
from typing import Any, Callable, cast

import numpy as np
import numpy.typing as npt
import pyarrow as pa

from ..__core import Backtest, Codes, Context, Direction, LogLevel, Timer
from ..strategy.base import Strategy
from .formats import parameters
from .recording import Recording
from .sample_times import event_times
from .values import EPOCH, ZONE, Fill, Refused, Sample

TIME = pa.timestamp("ns", tz=ZONE)
PRICES = ("open", "high", "low", "close")  # the candle columns after the time, in the candle file's order

ZERO = Decimal(0)
# Raised from the recorder's hooks, which end the run before anything is recorded.
LAUNCHED_AGAIN = ("the recorder has recorded a run of this backtest already: use a new Recorder for each "
                  "launche()")
ANOTHER_BACKTEST = ("the recorder records a later backtest now: use a new Recorder for each backtest")

__all__ = ["Fill", "Recorder", "Refused", "Sample"]


class Recorder:
    """Listens to a strategy's hooks and keeps what the backtest did.

    Hand `recorder.attach(MyStrategy)` to `Backtest` in place of the strategy class:

        recorder = Recorder()
        Backtest(recorder.attach(MyStrategy), params, begin, end, symbols).launche()
        print(Summary.of(recorder).table())
        recording = recorder.recording()  # a frozen value for tables, statistics and reports

    The recorder sees each event before the strategy's own hook runs, whatever that hook does and whether or not
    it calls `super()`, so it records the engine's state at the event. It keeps:

    - `samples`: a `Sample` when the context is handed over (the starting account), at every timer event of the
      period `every` (`Timer.Minutely` by default) before the last minute, and at the last minute: the stop, or
      the clock's minute for a recording taken during the run;
    - `fills`: a `Fill` for every order that completed, in the order of the fills;
    - `placed`, `cancelled`: per instrument, the number of orders placed and cancelled (refused placements never
      reach the strategy, so they are not counted there);
    - `refused`: the placements order entry refused, per instrument and reason (`Refused`), as the engine tallies
      them; when a run had any, the recorder writes one Warn line at its stop that says how many and why;
    - `codes`: the instruments of the run, in the order given to `Backtest`.

    What it does per event is nothing: the times of the samples follow from the clock, and between two fills only
    the prices move, which the engine hands over with the history, so the recorder listens to no timer event; the
    engine itself logs every fill, funding payment, placement and cancellation (`Context.keep_fill_log`), with
    no Python call, and the recorder reads that log when asked. The samples and the `Fill`s are worked out when
    they are first asked for, exactly as the engine would show them.
    `all_accounts=True` has the nav count both the spot cash and the swap margin; by default it counts those the
    run's instruments use (the cash with a spot pair, the margin with a swap), so that the idle one does not
    dilute the return and the drawdown.

    Use one recorder per backtest: it records the last backtest it was attached to, and raises RuntimeError when
    one backtest is launched a second time or an earlier one is launched after it."""

    _running: Context  # the context once handed over: every hook listened to after the first comes after it

    def __init__(self, every: Timer = Timer.Minutely, *, all_accounts: bool = False):
        self.every = every
        self.all_accounts = all_accounts
        self.strategy: Any = None
        self.codes: list[Codes] = []
        self._prices: dict[Codes, pa.RecordBatch] = {}
        # The engine's fill log as read so far: a plain tuple per fill, laid out as `fill_rows.COLUMNS` (the
        # collector leaves plain tuples of texts alone, so a long run's fills do not slow its collections), and
        # each funding payment. Read on from where the last read stopped.
        self._rows: list[tuple[Any, ...]] = []
        self._funding: list[tuple[int, Codes, Direction, str, int]] = []
        self._fills: list[Fill] = []  # a Fill per row, built on demand
        self._strategy_name = ""
        self._reset()

    def _reset(self) -> None:
        """Forgets what was recorded: a new backtest starts a new recording. The containers are emptied in place,
        so that `codes`, held by a caller, shows the new backtest's."""
        self.context: Context | None = None
        self.backtest: Backtest | None = None
        for kept in (self.codes, self._prices, self._rows, self._fills, self._funding):
            kept.clear()
        self._cash = self._margin = ZERO
        self._start: int | None = None  # the time when the context was handed over, in nanoseconds
        self._stop: int | None = None  # and when the run stopped
        self._params: Any = None

    def attach(self, strategy: Callable[[], Any]) -> Callable[[], Any]:
        """A strategy factory for `Backtest`: it makes the strategy by calling `strategy` (normally the class) and
        has this recorder listen to it. The strategy made is kept as `recorder.strategy`."""

        def make() -> Any:
            return self.listen(strategy())

        return make

    def listen(self, strategy: Any) -> Any:
        """Puts the recorder in front of the hooks of the strategy instance `strategy`, before `Backtest` looks
        them up, and returns the instance. The wrapped hooks are stored on the instance itself."""
        for hook, method in _LISTENED:
            setattr(strategy, hook, _first(getattr(self, method), getattr(strategy, hook)))
        setattr(strategy, "__on_history_candle__", _first(self._history_of(strategy),
                                                           strategy.__on_history_candle__))
        self.strategy = strategy
        self._strategy_name = type(strategy).__qualname__
        return strategy

    @property
    def fills(self) -> list[Fill]:
        """A `Fill` for every order that completed so far, in the order of the fills."""
        done = len(self._fills)
        if done < len(self._read_log()):
            self._fills.extend(self.recording().fills[done:])
        return self._fills

    @property
    def samples(self) -> list[Sample]:
        """Every sample so far, with exact figures."""
        return self.recording().samples() if self._start is not None else []

    def recording(self) -> Recording:
        """What was recorded so far, as a frozen `Recording` that holds no engine object. Taken during the run,
        it ends with a sample of the account at the clock's minute, so that its samples include every fill it
        holds (in `__on_backtest_tick__`, say, the minute's fills come before its timer event)."""
        context = self.context
        last_prices = {symbol.code: symbol.last_price for symbol in context.symbols.values()} if context else {}
        rows = tuple(self._read_log())  # the funding payments too
        placed, cancelled = context.order_counts() if context else ({}, {})
        return Recording(tuple(self.codes), self.every, self._cash, self._margin,
                         cast(pa.TimestampArray, pa.array(self._sample_times(context), TIME)), rows, placed,
                         cancelled, dict(self._prices), last_prices,
                         refused=tuple(self.refused), all_accounts=self.all_accounts, strategy=self._strategy_name,
                         params=parameters(self._params), funding_rows=tuple(self._funding),
                         liquidations=context.liquidations if context else 0,
                         shortfall=context.shortfall if context else ZERO)

    @property
    def refused(self) -> list[Refused]:
        """The placements refused so far, per instrument and reason, in the order each was first refused."""
        return [Refused(*entry) for entry in self.context.refusals()] if self.context else []

    @property
    def placed(self) -> collections.Counter[Codes]:
        """Per instrument, the number of orders placed so far."""
        return collections.Counter(self.context.order_counts()[0] if self.context else {})

    @property
    def cancelled(self) -> collections.Counter[Codes]:
        """Per instrument, the number of orders cancelled so far."""
        return collections.Counter(self.context.order_counts()[1] if self.context else {})

    def _read_log(self) -> list[tuple[Any, ...]]:
        """The rows of the fills so far, with the funding payments brought up to date as well: what the engine
        logged since the last read is appended."""
        if self.context is not None:
            self._rows.extend(self.context.fill_log(len(self._rows)))
            self._funding.extend(self.context.funding_log(len(self._funding)))
        return self._rows

    def _sample_times(self, context: Context | None) -> npt.NDArray[np.int64]:
        """The times of the samples, in nanoseconds since the epoch."""
        if self._start is None or context is None:
            return np.zeros(0, dtype=np.int64)
        if not self._prices:  # not launched yet
            return np.array([self._start], dtype=np.int64)
        last = self._stop if self._stop is not None else _nanos(context.time)
        return np.concatenate([[self._start], event_times(self._start, last, self.every), [last]]).astype(np.int64)

    def _on_context(self, context: Context) -> None:
        self._reset()  # a new backtest, a new recording
        self.context = self._running = context
        self.codes.extend(context.symbols)
        self._cash, self._margin = context.cash.total, context.margin.total
        self._start = _nanos(context.time)
        context.keep_fill_log()

    def _on_backtest(self, backtest: Backtest) -> None:
        self.backtest = backtest

    def _on_init(self, params: Any) -> None:
        self._params = params

    def _history_of(self, strategy: Any) -> Callable[[Codes, pa.RecordBatch], None]:
        def on_history(code: Codes, candles: pa.RecordBatch) -> None:
            if strategy is not self.strategy:
                raise RuntimeError(ANOTHER_BACKTEST)
            if code in self._prices:
                raise RuntimeError(LAUNCHED_AGAIN)
            self._on_history(code, candles)

        return on_history

    def _on_history(self, code: Codes, candles: pa.RecordBatch) -> None:
        # Rows from the backtest's offset on are the minutes of the run. The columns are slices of the batch's
        # own, without a copy: they keep those columns' memory alive and nothing else of the batch.
        offset = self.backtest.offset if self.backtest is not None else 0
        prices = [candles.column(index).slice(offset) for index in range(1, 1 + len(PRICES))]
        self._prices[code] = pa.RecordBatch.from_arrays([candles.column(0).slice(offset).cast(TIME), *prices],
                                                        names=["time", *PRICES])

    def _on_stop(self) -> None:
        self._stop = _nanos(self._running.time)
        refused = self.refused
        if refused:
            self._running.show_log(LogLevel.Warn, refusal_warning(refused))


def refusal_warning(refused: list[Refused]) -> str:
    """The end-of-run line about refused placements: "4 orders refused: 3 BTC_SWAP for lack of margin, 1 HYPE for
    lack of cash, first at 2024-01-01 00:01:00".

    >>> refusal_warning(recorder.refused)  # doctest: +SKIP
    """
    count = sum(entry.orders for entry in refused)
    first = min(entry.first for entry in refused)
    listed = ", ".join(entry.describe() for entry in refused)
    return f"{count} order{'s' if count != 1 else ''} refused: {listed}, first at {first:%Y-%m-%d %H:%M:%S}"


def _nanos(time: datetime.datetime) -> int:
    return (time - EPOCH) // datetime.timedelta(microseconds=1) * 1000


# The hooks the recorder listens to besides the history, and its method for each: the engine logs the order
# events and the funding payments itself.
_LISTENED = (
    ("__on_inject_context__", "_on_context"),
    ("__on_inject_backtest__", "_on_backtest"),
    ("__on_init__", "_on_init"),
    ("__on_stop__", "_on_stop"),
)


# The base class's hooks that do nothing: behind the recorder's, they are not called at all.
_EMPTY_HOOKS = (Strategy.__on_stop__,)


def _empty(hook: Callable[..., Any]) -> bool:
    return getattr(hook, "__func__", None) in _EMPTY_HOOKS


def _first(record: Callable[..., None], hook: Callable[..., Any]) -> Callable[..., Any]:
    """A hook that records its arguments, then calls the strategy's own hook and returns its result; the record
    alone when the strategy's hook is the base class's empty one."""
    if _empty(hook):
        return record

    def recorded(*args: Any) -> Any:
        record(*args)
        return hook(*args)

    return recorded
