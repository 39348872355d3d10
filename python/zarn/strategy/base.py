"""A base class for strategies: every hook the engine calls, as a method that does nothing."""

from __future__ import annotations

from ..__core import Backtest, Candle, Codes, Context, DirectionPosition, Order, Timer

TYPE_CHECKING = False  # typing.TYPE_CHECKING, without importing typing for annotations alone
if TYPE_CHECKING:
    from typing import Any


class Strategy:
    """Subclass this and override only the hooks your strategy needs; the engine finds the others here.

    The three start-up hooks keep what they are handed: `self.context` (the `Context` to read the account and
    place orders with), `self.backtest` (the running `Backtest`) and `self.params` (the `params` object given to
    `Backtest`, unchanged). A subclass that overrides one of them calls `super()` first, so the attribute is set
    as the rest of the class expects.

    When the engine calls each hook:

    - `__on_inject_context__(context)`, `__on_inject_backtest__(backtest)`, `__on_init__(params)`: once each, in
      that order, while `Backtest(...)` is being built. No minute has run yet: every last price is still 0.
    - `__on_history_candle__(code, candles)`: once per instrument at the start of `launche()`, with its candles
      as a `pyarrow.RecordBatch`. Row `backtest.offset` is the minute of `begin`; the rows before it are history,
      the rows after it are the minutes still to come.
    - `__on_backtest_tick__()`, then `__on_timer__(timer)`: every minute, after the prices were set to the
      minute's opening prices and the resting orders were matched against them. The timer is `Timer.Minutely`
      each minute, then also `Timer.Hourly` on the hour and `Timer.Daily` at midnight (+08:00).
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

    def __on_inject_context__(self, context: Context) -> None:
        self.context = context

    def __on_inject_backtest__(self, backtest: Backtest) -> None:
        self.backtest = backtest

    def __on_init__(self, params: Any) -> None:
        self.params = params

    def __on_stop__(self) -> None:
        pass

    def __on_history_candle__(self, code: Codes, candles: Any) -> None:  # a pyarrow.RecordBatch
        pass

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
