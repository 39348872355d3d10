"""Records what a backtest did: the account at every timer event of one period, every fill, and how many orders
each instrument placed and cancelled."""

from __future__ import annotations

import collections
import dataclasses
import datetime
from decimal import Decimal
from typing import Any, Callable, cast

from .__core import Codes, Context, Direction, Order, OrderStatus, Side, Timer


@dataclasses.dataclass(frozen=True)
class Sample:
    """The account at one moment, in USDC.

    `equity` is the engine's own figure, `Context.get_equity()`: cash, margin and the unrealised P&L of every
    position. It counts spot coins only by their unrealised P&L, so buying coins lowers it by what they cost and
    selling them raises it by the proceeds. `nav` counts the spot coins at their last price instead: cash, margin,
    every spot holding times its last price, and the unrealised P&L of the swaps."""

    time: datetime.datetime
    equity: Decimal
    nav: Decimal
    cash: Decimal  # total spot cash, frozen part included
    margin: Decimal  # total swap margin, frozen part included
    pnl: Decimal  # unrealised P&L of all positions, `Context.pnl`

    @classmethod
    def of(cls, context: Context) -> Sample:
        cash, margin = context.cash.total, context.margin.total
        nav = cash + margin
        for symbol in context.symbols.values():
            position = symbol.position
            if symbol.code.is_spot():
                nav += position.long.size.total * symbol.last_price
            else:
                nav += position.pnl
        return cls(context.time, context.get_equity(), nav, cash, margin, context.pnl)


@dataclasses.dataclass(frozen=True)
class Fill:
    """One filled order. `fee` is in the coin bought for a spot buy and in USDC for every other fill."""

    time: datetime.datetime  # the minute of the fill
    id: str
    code: Codes
    direction: Direction
    side: Side
    size: Decimal
    price: Decimal  # the fill price, which may be better than the order's limit
    fee: Decimal
    remark: str | None

    @classmethod
    def of(cls, order: Order, time: datetime.datetime) -> Fill:
        return cls(time, order.id, order.code, order.direction, order.side, order.deal_size, order.deal_price,
                   order.deal_fee, order.remark)

    @property
    def notional(self) -> Decimal:
        """What the fill traded, in USDC."""
        return self.price * self.size

    @property
    def fee_in_coin(self) -> bool:
        """Whether the fee was charged in the coin bought (a spot buy) rather than in USDC."""
        return self.code.is_spot() and self.side == Side.Buy

    @property
    def fee_value(self) -> Decimal:
        """The fee in USDC; a fee charged in coins is valued at the fill price."""
        return self.fee * self.price if self.fee_in_coin else self.fee


# The hooks the recorder listens to, and its method for each.
_LISTENED = (
    ("__on_inject_context__", "_on_context"),
    ("__on_timer__", "_on_timer"),
    ("__on_order__", "_on_order"),
    ("__on_stop__", "_on_stop"),
)


class Recorder:
    """Listens to a strategy's hooks and keeps what the backtest did.

    Hand `recorder.attach(MyStrategy)` to `Backtest` in place of the strategy class:

        recorder = Recorder()
        Backtest(recorder.attach(MyStrategy), params, begin, end, symbols).launche()
        print(Summary.of(recorder).table())

    The recorder sees each event before the strategy's own hook runs, whatever that hook does and whether or not
    it calls `super()`, so it records the engine's state at the event. It keeps:

    - `samples`: a `Sample` when the context is handed over (the starting account), at every timer event of the
      period `every` (`Timer.Minutely` by default), and when the run stops if the clock has moved since the last;
    - `fills`: a `Fill` for every order that completed, in the order of the fills;
    - `placed`, `cancelled`: per instrument, the number of orders placed and cancelled (refused placements never
      reach the strategy, so they are not counted);
    - `codes`: the instruments of the run, in the order given to `Backtest`.

    Use one recorder per backtest."""

    def __init__(self, every: Timer = Timer.Minutely):
        self.every = every
        self.strategy: Any = None
        self.context: Context | None = None
        self.codes: list[Codes] = []
        self.samples: list[Sample] = []
        self.fills: list[Fill] = []
        self.placed: collections.Counter[Codes] = collections.Counter()
        self.cancelled: collections.Counter[Codes] = collections.Counter()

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
        self.strategy = strategy
        return strategy

    def _on_context(self, context: Context) -> None:
        self.context = context
        self.codes = list(context.symbols)
        self.samples.append(Sample.of(context))

    @property
    def _running(self) -> Context:
        # Every hook listened to after the first comes once the context has been handed over.
        return cast(Context, self.context)

    def _on_timer(self, timer: Timer) -> None:
        if timer == self.every:
            self.samples.append(Sample.of(self._running))

    def _on_order(self, order: Order) -> None:
        status = order.status
        if status == OrderStatus.New:
            self.placed[order.code] += 1
        elif status == OrderStatus.Cancel:
            self.cancelled[order.code] += 1
        elif status == OrderStatus.Complete:
            self.fills.append(Fill.of(order, self._running.time))

    def _on_stop(self) -> None:
        if self._running.time != self.samples[-1].time:
            self.samples.append(Sample.of(self._running))


def _first(record: Callable[..., None], hook: Callable[..., Any]) -> Callable[..., Any]:
    """A hook that records its arguments, then calls the strategy's own hook and returns its result."""

    def recorded(*args: Any) -> Any:
        record(*args)
        return hook(*args)

    return recorded
