"""A base class for strategies: every hook the engine calls, as a method that does nothing, and the helpers a
strategy is written with: candles that end now, indicators, bar-close callbacks and target sizing."""

from __future__ import annotations

from ..__core import Backtest, Candle, Codes, Context, Direction, DirectionPosition, Order, Timer
from ..__core import __batch_head as _batch_head

TYPE_CHECKING = False  # typing.TYPE_CHECKING, without importing typing for annotations alone
if TYPE_CHECKING:
    from decimal import Decimal
    from typing import Any, Callable, TypeVar, overload

    import pyarrow as pa

    from .indicator import Indicator
    from .kit import CandleCursor, Kit

    _Output = TypeVar("_Output")

# The start-up hooks whose arguments the base class keeps, also when a subclass overrides them without super().
_KEPT_HOOKS = ("__on_inject_context__", "__on_inject_backtest__", "__on_init__", "__on_history_candle__")


class Strategy:
    """Subclass this and override only the hooks your strategy needs; the engine finds the others here.

    The start-up hooks keep what they are handed, whether or not an override calls `super()`: `self.context`
    (the `Context` to read the account and place orders with), `self.backtest` (the running `Backtest`),
    `self.params` (the `params` object given to `Backtest`, unchanged) and each instrument's candles, which
    `self.candles`, `self.indicator` and `self.on_bar` read.

    When the engine calls each hook:

    - `__on_inject_context__(context)`, `__on_inject_backtest__(backtest)`, `__on_init__(params)`: once each, in
      that order, while `Backtest(...)` is being built. No minute has run yet: every last price is still 0.
      Indicators and bar-close callbacks are declared in `__on_init__`.
    - `__on_history_candle__(code, candles)`: once per instrument at the start of `launche()`, with all of its
      candles, future ones included, as a `pyarrow.RecordBatch`; `self.candles(code)` shows only finished ones.
    - `__on_backtest_tick__()`, then `__on_timer__(timer)`: every minute, after the prices were set to the
      minute's opening prices and the resting orders were matched against them. The timer is `Timer.Minutely`
      each minute, then also `Timer.Hourly` on the hour and `Timer.Daily` at midnight (+08:00). The callbacks of
      `self.on_bar` come first among the minute's timer calls.
    - `__on_order__(order)`: after an order is placed or cancelled, the first time matching leaves it unfilled
      (status `Pending`) and when it fills (status `Complete`).
    - `__on_position__(position)`, then `__on_cash__()` (spot) or `__on_margin__()` (swap): after each fill,
      following its `__on_order__`.
    - `__on_stop__()`: once, after the last minute of a run that ended without an error.
    - `__on_candle__`: never called; it exists for the engine to find.
    """

    context: Context
    backtest: Backtest
    params: Any
    _zarn_kit: Kit | None  # the helpers' state, made at the first use of a helper
    _zarn_history: dict[Codes, pa.RecordBatch]  # each instrument's loaded candles, future ones included
    _zarn_cursors: dict[str, dict[Codes, CandleCursor]]  # per timeframe and instrument, the batch last handed out
    _zarn_bar_hook_taken: bool  # the engine has read the bar-close hook: a later callback would never be called

    def __new__(cls, *args: Any, **kwargs: Any) -> Strategy:
        # Set here rather than in __init__, which a subclass may override without calling it.
        self = super().__new__(cls)
        self._zarn_kit = None
        self._zarn_history = {}
        self._zarn_cursors = {}
        self._zarn_bar_hook_taken = False
        # An override of a start-up hook is put behind the base's, on the instance, where the engine finds it.
        for name in _KEPT_HOOKS:
            if getattr(cls, name) is not getattr(Strategy, name):
                setattr(self, name, _keeping(getattr(Strategy, name).__get__(self), getattr(self, name)))
        return self

    def __on_inject_context__(self, context: Context) -> None:
        self.context = context

    def __on_inject_backtest__(self, backtest: Backtest) -> None:
        self.backtest = backtest

    def __on_init__(self, params: Any) -> None:
        self.params = params

    def __on_stop__(self) -> None:
        pass

    def __on_history_candle__(self, code: Codes, candles: pa.RecordBatch) -> None:
        if self._zarn_history.get(code) is candles:
            return  # an override that calls super() after the base class kept them already
        self._zarn_history[code] = candles
        self._zarn_cursors.clear()
        if self._zarn_kit is not None:
            self._zarn_kit.loaded(code)

    def __on_candle__(self, candle: Candle) -> None:
        pass

    def __on_backtest_tick__(self) -> None:
        pass

    def __on_timer__(self, timer: Timer) -> None:
        pass

    def __on_position__(self, position: DirectionPosition) -> None:
        pass

    def __on_order__(self, order: Order) -> None:
        pass

    def __on_cash__(self) -> None:
        pass

    def __on_margin__(self) -> None:
        pass

    def candles(self, code: Codes, timeframe: str = "1min") -> pa.RecordBatch:
        """The finished candles of `code` so far, oldest first, as a `pyarrow.RecordBatch` over the loaded table
        (no copy): during a minute, the minutes before it; the current minute, whose open alone is known (it is
        `last_price`), is not among them. `timeframe` "5min", "15min", "1h", "4h" or "1d" gives bars of that
        period instead, aligned to the +08:00 clock and labelled by their first minute; a bar shows from the first
        minute after its last one (00:00-00:59 at 01:00). Readable from `__on_history_candle__` on.

        >>> from zarn import Backtest, Codes, Strategy
        >>> class Opening(Strategy):
        ...     def __on_stop__(self):
        ...         print(self.candles(Codes.BTC_SWAP, "1h").num_rows)
        """
        # Called every minute, maybe many times: the common cases are read here, without a further call.
        row = self.backtest.offset
        try:
            cursor = self._zarn_cursors[timeframe][code]  # by timeframe first: no key to build and hash
        except KeyError:
            return self._helpers().candles(code, timeframe, row, self._zarn_cursors)
        if cursor.row != row:
            cursor.row = row
            finished = cursor.finished[row]
            if finished != cursor.length:  # a bar of an hour stays the last finished one for an hour
                cursor.length = finished
                cursor.shown = _batch_head(cursor.bars, finished)
        return cursor.shown

    if TYPE_CHECKING:
        @overload
        def indicator(self, func: Callable[..., _Output], *columns: str, timeframe: str = "1min",
                      **params: Any) -> Indicator[_Output]: ...

        @overload
        def indicator(self, func: str, *columns: str, timeframe: str = "1min", **params: Any) -> Indicator[Any]: ...

    def indicator(self, func: Any, *columns: str, timeframe: str = "1min", **params: Any) -> Any:
        """Declares, in `__on_init__`, an indicator computed once per instrument when its candles load: `func` over
        the whole columns `columns` (default "close") of the `timeframe` candles as numpy arrays, with `params` as
        keyword arguments. `func` is any vectorised function whose value at a row depends on that row and the
        ones before it only, as the functions of `zarn.strategy.indicators` and of TA-Lib do, or the name of a
        TA-Lib function ("SMA", "RSI", ...; without TA-Lib SMA, EMA, RSI, BBANDS, ATR and MACD still work).

        `ind[code]` gives the values up to the last finished candle, as a read-only numpy view (a tuple of views
        for a function of several outputs); for the only instrument of a run, `ind[-1]` is the last value as a
        Python float and `ind[-2:]` a view of the last two.

        >>> from zarn import Strategy, Timer
        >>> from zarn.strategy.indicators import sma
        >>> class Above(Strategy):
        ...     def __on_init__(self, params):
        ...         self.mean = self.indicator(sma, "close", timeperiod=20)
        ...     def __on_timer__(self, timer):
        ...         above = self.mean[-1] < self.candles(self.params)["close"][-1].as_py()
        """
        return self._helpers().indicator(func, columns, timeframe, params)

    def on_bar(self, timeframe: str, callback: Callable[[Codes, pa.RecordBatch], object]) -> None:
        """Declares, in `__on_init__`, that `callback(code, bar)` is called for every instrument at the minute a
        bar of `timeframe` finishes (the minute it shows in `self.candles(code, timeframe)`), with the bar as a
        one-row `pyarrow.RecordBatch`. Those calls come first among the minute's timer calls, the shortest
        timeframe first, then in the order of declaration.

        >>> from zarn import Strategy
        >>> class Hourly(Strategy):
        ...     def __on_init__(self, params):
        ...         self.on_bar("1h", lambda code, bar: print(code, bar["close"][0]))
        """
        self._helpers().on_bar(timeframe, callback)

    def order_target(self, code: Codes, size: Any = None, *, share: Any = None,
                     direction: Direction = Direction.Long) -> list[Order]:
        """Places the market order that brings the `direction` side of `code` to `size` base units, or to `share`
        of the net asset value (0.5 for half, as the notional at the last price, for a swap as for spot; the value
        is `zarn.strategy.net_asset_value`: cash, margin, spot coins at their last price and the swaps' unrealised
        P&L), and returns it in a list, empty when the side is there already. The target, and an order that adds
        to the side, are rounded down to the instrument's `decimals`; a reduction goes exactly to the target, so 0
        closes the side. Market orders of the side still waiting for the next minute's open count as filled, so
        asking every minute places one order; limit and stop orders do not count. A refusal is logged as a Warn
        line, not raised.

        >>> from zarn import Codes, Strategy
        >>> class Half(Strategy):
        ...     def __on_backtest_tick__(self):
        ...         self.order_target(Codes.BTC_SWAP, share=0.5)
        """
        from .sizing import order_target  # no numpy nor pyarrow: sizing needs none of the candle helpers

        return order_target(self.context, code, size, share, direction)

    def flatten(self, code: Codes) -> list[Order]:
        """Cancels every live order of `code` and closes both of its sides with market orders; returns the
        closing orders.

        >>> from zarn import Codes, Strategy
        >>> class Out(Strategy):
        ...     def __on_stop__(self):
        ...         self.flatten(Codes.BTC_SWAP)
        """
        from .sizing import flatten

        return flatten(self.context, code)

    @property
    def _bar_close_hook(self) -> Callable[[], object] | None:
        # The engine reads this when __on_init__ returns and, when it is not None, calls it at the start of every
        # minute's timer calls: only a strategy with bar-close callbacks pays for a call each minute.
        self._zarn_bar_hook_taken = True
        return self._zarn_kit.bar_close_hook() if self._zarn_kit is not None else None

    def _helpers(self) -> Kit:
        kit = self._zarn_kit
        if kit is None:
            from .kit import Kit  # pyarrow and numpy load when a helper is first used, not with zarn

            kit = self._zarn_kit = Kit(self)
        return kit


def _keeping(keep: Callable[..., None], hook: Callable[..., Any]) -> Callable[..., Any]:
    """The hook `hook`, after the base class's `keep` has kept the arguments."""

    def kept(*args: Any) -> Any:
        keep(*args)
        return hook(*args)

    return kept
