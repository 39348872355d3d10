"""Records what a backtest did: the account at every timer event of one period, every fill with the P&L it
realised, every funding payment, how many orders each instrument placed and cancelled, and the opening price of
every minute."""

from __future__ import annotations

import collections
import datetime
import decimal
from decimal import Decimal
from typing import Any, Callable, cast

import pyarrow as pa

from ..__core import Backtest, Codes, Context, Direction, LogLevel, Order, OrderStatus, Timer
from .fill_book import HELD, Realised, fill_objects
from .recording import EXACT, ZONE, Fill, Recording, Refused, Sample

ZERO = Decimal(0)
EPOCH = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)
PERIODS = {Timer.Minutely: 1, Timer.Hourly: 60, Timer.Daily: 1440}  # minutes between two events of a timer

__all__ = ["Fill", "Recorder", "Sample"]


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
      period `every` (`Timer.Minutely` by default), and when the run stops if the clock has moved since the last;
    - `fills`: a `Fill` for every order that completed, in the order of the fills;
    - `placed`, `cancelled`: per instrument, the number of orders placed and cancelled (refused placements never
      reach the strategy, so they are not counted there);
    - `refused`: the placements order entry refused, per instrument and reason (`Refused`), as the engine tallies
      them; when a run had any, the recorder writes one Warn line at its stop that says how many and why;
    - `codes`: the instruments of the run, in the order given to `Backtest`;
    - with `Backtest(..., funding=True)`, each funding payment of a held swap side, heard at its margin hook.

    What it does per event is small: a sample reads only `Context.pnl`, and only while a position is held, since
    the clock steps a minute at a time and cash and margin change only when an order fills; a fill is one read
    of its figures. Both are kept as the engine's texts, and the `Fill`s are built when `fills` is first read.
    Use one recorder per backtest."""

    _running: Context  # the context once handed over: every hook listened to after the first comes after it

    def __init__(self, every: Timer = Timer.Minutely):
        self.every = every
        self.strategy: Any = None
        self.context: Context | None = None
        self.backtest: Backtest | None = None
        self.codes: list[Codes] = []
        self.placed: collections.Counter[Codes] = collections.Counter()
        self.cancelled: collections.Counter[Codes] = collections.Counter()
        self._cash = self._margin = ZERO
        self._start: datetime.datetime | None = None
        self._first: datetime.datetime | None = None  # the first timer sample; the later ones follow a period apart
        self._stop: datetime.datetime | None = None
        self._pnl: list[str] = []  # the unrealised P&L of each sample, as the engine's text
        self._held: set[tuple[Codes, Direction]] = set()  # the sides holding something
        self._prices: dict[Codes, pa.RecordBatch] = {}
        self._rows: list[tuple[Any, ...]] = []  # a plain tuple per fill, laid out as `FillRow`: the collector
        # leaves plain tuples of texts alone, so a long run's fills do not slow its collections
        self._fills: list[Fill] = []  # a Fill per row, built on demand
        self._realised: Realised | None = None
        # Per swap side, the funding it had booked when last looked at, and each payment since the run began.
        self._funding_seen: dict[tuple[Codes, Direction], Decimal] = {}
        self._funding: list[tuple[int, Codes, Direction, str, int]] = []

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
        setattr(strategy, "__on_timer__", self._timer_hook(strategy.__on_timer__))
        setattr(strategy, "__on_order__", self._order_hook(strategy.__on_order__))
        self.strategy = strategy
        return strategy

    @property
    def fills(self) -> list[Fill]:
        """A `Fill` for every order that completed so far, in the order of the fills."""
        done = len(self._fills)
        if done < len(self._rows):
            if self._realised is None:
                self._realised = Realised(self._cash, self._margin, self._funding)
            self._realised.feed(self._rows)
            self._fills.extend(fill_objects(self._rows[done:], self._realised.pnl[done:]))
        return self._fills

    @property
    def refused(self) -> list[Refused]:
        """The placements refused so far, per instrument and reason, in the order each was first refused."""
        return [Refused(*entry) for entry in self.context.refusals()] if self.context else []

    @property
    def samples(self) -> list[Sample]:
        """Every sample so far, with exact figures."""
        return self.recording().samples() if self._pnl else []

    def recording(self) -> Recording:
        """What was recorded so far, as a frozen `Recording` that holds no engine object."""
        context = self.context
        last_prices = {symbol.code: symbol.last_price for symbol in context.symbols.values()} if context else {}
        liquidations, shortfall = (context.liquidations, context.shortfall) if context else (0, ZERO)
        return Recording(tuple(self.codes), self.every, self._cash, self._margin, self._times(), tuple(self._pnl),
                         tuple(self._rows), dict(self.placed), dict(self.cancelled), dict(self._prices), last_prices,
                         tuple(self.refused), tuple(self._funding), liquidations, shortfall)

    def _times(self) -> pa.TimestampArray:
        """The times of the samples: the start, the timer events a period apart, the stop."""
        import numpy as np

        nanos = []
        if self._start is not None:
            nanos.append(np.array([_nanos(self._start)], dtype=np.int64))
        if self._first is not None:
            step = PERIODS[self.every] * 60 * 10**9
            nanos.append(_nanos(self._first) + step * np.arange(self._events(), dtype=np.int64))
        if self._stop is not None:
            nanos.append(np.array([_nanos(self._stop)], dtype=np.int64))
        joined = np.concatenate(nanos) if nanos else np.zeros(0, dtype=np.int64)
        return cast(pa.TimestampArray, pa.array(joined, pa.timestamp("ns", tz=ZONE)))

    def _events(self) -> int:
        """The number of timer samples: all but the start-up sample and the one at the stop."""
        return len(self._pnl) - 1 - (self._stop is not None)

    def _last_time(self) -> datetime.datetime | None:
        if self._first is None:
            return self._start
        return self._first + datetime.timedelta(minutes=PERIODS[self.every] * (self._events() - 1))

    def _on_context(self, context: Context) -> None:
        self.context = self._running = context
        self.codes = list(context.symbols)
        self._cash, self._margin = context.cash.total, context.margin.total
        self._start = context.time
        self._pnl.append(context.pnl_text())
        for code, symbol in context.symbols.items():
            if code.is_swap():  # what an earlier run of the backtest booked is not this run's
                position = symbol.position
                self._funding_seen[(code, Direction.Long)] = position.long.funding
                self._funding_seen[(code, Direction.Short)] = position.short.funding

    def _on_backtest(self, backtest: Backtest) -> None:
        self.backtest = backtest

    def _on_history(self, code: Codes, candles: pa.RecordBatch) -> None:
        # Rows from the backtest's offset on are the minutes of the run. The two columns are copied so that the
        # recording does not keep the whole batch alive.
        offset = self.backtest.offset if self.backtest is not None else 0
        times = candles.column(0).slice(offset).cast(pa.int64()).to_numpy().copy()
        opens = candles.column(1).slice(offset).to_numpy().copy()
        self._prices[code] = pa.RecordBatch.from_arrays(
            [pa.array(times, pa.timestamp("ns", tz=ZONE)), pa.array(opens, pa.float64())], names=["time", "open"])

    def _timer_hook(self, hook: Callable[[Timer], Any]) -> Callable[[Timer], Any]:
        # Runs at every timer event of the run: it only appends the unrealised P&L, read while a side is held.
        every, pnl, held = self.every, self._pnl, self._held

        def recorded(timer: Timer) -> Any:
            if timer == every:
                if self._first is None:
                    self._first = self._running.time
                pnl.append(self._running.pnl_text() if held else "0")
            return hook(timer)

        return recorded

    def _order_hook(self, hook: Callable[[Order], Any]) -> Callable[[Order], Any]:
        # Runs at every order event, twice a fill: it counts placements and cancellations and keeps each fill.
        placed, cancelled, rows = self.placed, self.cancelled, self._rows

        def recorded(order: Order) -> Any:
            status = order.status
            if status == OrderStatus.New:
                placed[order.code] += 1
            elif status == OrderStatus.Cancel:
                cancelled[order.code] += 1
            elif status == OrderStatus.Complete:
                rows.append(self._fill(order))
            return hook(order)

        return recorded

    def _fill(self, order: Order) -> tuple[Any, ...]:
        """The row of `order`'s fill: one engine read of its figures, then the order's own fields."""
        code, direction, figures = order.code, order.direction, self._running.fill_figures(order)
        row = figures + (order.id, code, direction, order.side, order.remark, order.kind, order.liquidation)
        if figures[HELD].strip("0."):
            self._held.add((code, direction))
        else:
            self._held.discard((code, direction))
        return row

    def _on_margin(self) -> None:
        # A funding payment calls the margin hook alone; a swap fill calls it after the order hook. Only a held
        # side pays, so the sides held are all there is to look at.
        for code, direction in self._held:
            if code.is_spot():
                continue
            symbol = self._running.symbols[code]
            if symbol is None:
                continue
            position = symbol.position
            booked = (position.long if direction == Direction.Long else position.short).funding
            seen = self._funding_seen.get((code, direction), ZERO)
            if booked != seen:
                with decimal.localcontext(EXACT):
                    paid = booked - seen
                self._funding_seen[(code, direction)] = booked
                self._funding.append((_nanos(self._running.time), code, direction, str(paid), len(self._rows)))

    def _on_stop(self) -> None:
        if self._running.time != self._last_time():
            self._stop = self._running.time
            self._pnl.append(self._running.pnl_text())
        refused = self.refused
        if refused:
            self._running.show_log(LogLevel.Warn, refusal_warning(refused))


def refusal_warning(refused: list[Refused]) -> str:
    """The end-of-run line about refused placements: "4 orders refused: 3 BTC_SWAP for lack of margin, 1 HYPE for
    lack of cash, first at 2024-01-01 00:01:00"."""
    count = sum(entry.orders for entry in refused)
    first = min(entry.first for entry in refused)
    listed = ", ".join(entry.describe() for entry in refused)
    return f"{count} order{'s' if count != 1 else ''} refused: {listed}, first at {first:%Y-%m-%d %H:%M:%S}"


def _nanos(time: datetime.datetime) -> int:
    return (time - EPOCH) // datetime.timedelta(microseconds=1) * 1000


# The hooks the recorder listens to besides the timer and the order events, and its method for each.
_LISTENED = (
    ("__on_inject_context__", "_on_context"),
    ("__on_inject_backtest__", "_on_backtest"),
    ("__on_history_candle__", "_on_history"),
    ("__on_margin__", "_on_margin"),
    ("__on_stop__", "_on_stop"),
)


def _first(record: Callable[..., None], hook: Callable[..., Any]) -> Callable[..., Any]:
    """A hook that records its arguments, then calls the strategy's own hook and returns its result."""

    def recorded(*args: Any) -> Any:
        record(*args)
        return hook(*args)

    return recorded
