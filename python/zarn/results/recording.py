"""What a backtest did, as a frozen value that outlives the run and pickles: the account sampled at the timer
events of one period, every fill, the orders counted per instrument and the opening price of every minute."""

from __future__ import annotations

import dataclasses
import datetime
import decimal
from decimal import Decimal
from typing import TYPE_CHECKING, Any, Callable, Iterable, NamedTuple, Protocol, Sequence, cast

import pyarrow as pa

from ..__core import Codes, Direction, Order, Side, Timer
from ..strategy.account import net_asset_value

if TYPE_CHECKING:
    from .fill_book import Realised
    from .recorder import Recorder

# Sums, differences and products of the engine's figures are exact in this context; only an average rounds.
EXACT = decimal.Context(prec=80)
ZONE = "+08:00"
MICROSECONDS = pa.timestamp("us", tz=ZONE)  # the unit of datetime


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
    def of(cls, context: Any) -> Sample:
        """The account of a `Context` now."""
        return cls(context.time, context.get_equity(), net_asset_value(context), context.cash.total,
                   context.margin.total, context.pnl)


@dataclasses.dataclass(frozen=True)
class Fill:
    """One filled order. `fee` is in the coin bought for a spot buy and in USDC for every other fill.

    `pnl` is the P&L the fill realised, in USDC: for a swap fill that reduces a side, the amount the engine booked
    into the margin, the move from the side's average entry price to the fill price times the size; for a spot
    sale, the proceeds less the cost of the coins sold, at the average cost of the coins held (each buy costs the
    coins it credited, valued at its fill price); 0 for every fill that adds. `held` and `entry` are the side's
    `size.total` and average entry price `price` after the fill; `kind` the order's kind, "limit", "market" or
    "stop"."""

    time: datetime.datetime  # the minute of the fill
    id: str
    code: Codes
    direction: Direction
    side: Side
    size: Decimal
    price: Decimal  # the fill price, which may be better than the order's limit
    fee: Decimal
    remark: str | None
    pnl: Decimal = Decimal(0)
    held: Decimal = Decimal(0)
    entry: Decimal = Decimal(0)
    kind: str = "limit"
    liquidation: bool = False  # a closing fill of a liquidation, made by the engine

    @classmethod
    def of(cls, order: Order, time: datetime.datetime, pnl: Decimal = Decimal(0), held: Decimal = Decimal(0),
           entry: Decimal = Decimal(0)) -> Fill:
        return cls(time, order.id, order.code, order.direction, order.side, order.deal_size, order.deal_price,
                   order.deal_fee, order.remark, pnl, held, entry, order.kind, order.liquidation)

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

    @property
    def adds(self) -> bool:
        """Whether the fill adds to its side (a buy of a long side, a sale of a short one) rather than reduces it."""
        return (self.direction == Direction.Long) == (self.side == Side.Buy)


class Refused(NamedTuple):
    """The placements order entry refused of one instrument for one reason: "cash", "margin" or "position" (not
    enough of it) or "oco" (a link it could not make); how many orders, and the time and engine message of the
    first."""

    code: Codes
    reason: str
    orders: int
    first: datetime.datetime
    message: str

    def describe(self) -> str:
        """As the end-of-run warning lists it: "3 BTC_SWAP for lack of margin"."""
        why = "a link (oco) it could not make" if self.reason == "oco" else f"lack of {self.reason}"
        return f"{self.orders} {self.code} for {why}"


def refused_by_code(codes: Sequence[Codes], refused: Iterable[Refused]) -> dict[Codes, int]:
    """The number of refused placements per instrument of `codes` (0 for one with none)."""
    counts = dict.fromkeys(codes, 0)
    for entry in refused:
        counts[entry.code] = counts.get(entry.code, 0) + entry.orders
    return counts


@dataclasses.dataclass(frozen=True)
class Recording:
    """What a backtest did, taken from its `Recorder` with `recorder.recording()`, during or after the run. It
    holds no engine object, so it pickles and crosses to other processes.

    - `samples` in time order: sample 0 is the account when the context was handed over (before the first
      minute), then one per timer event of the period `every`, then one when the run stopped if the clock had
      moved since; `times` holds their times, `pnl` their unrealised P&L (`Context.pnl`) exactly;
    - `cash` and `margin`: the totals at the start, and `balances`, both after each fill;
    - `fills`: every fill in order; `placed`, `cancelled`: orders per instrument; `refused`: the placements
      order entry refused, as `Context.refusals()` gives them, per instrument and reason;
    - `prices`: per instrument, a `pyarrow.RecordBatch` of `time` and `open` for the minutes of the run, and
      `last_prices`, each instrument's last price when the recording was taken;
    - `funding_rows`: every funding payment of a swap side (`Backtest(..., funding=True)`), as (minute in
      nanoseconds, instrument, direction, the amount booked into the margin as text, negative when paid, the
      number of fills recorded before it); `liquidations` and `shortfall`, the engine's count of liquidation
      events and the margin below zero they left, which the account did not carry (`Context.shortfall`).

    It keeps the unrealised P&L and the fills as the engine's plain texts (`pnl_texts`, `rows`): `pnl`, `fills`
    and `balances` build their Python objects on first use.

    >>> from zarn import Backtest, Codes, Recorder, Strategy
    >>> recorder = Recorder()
    >>> Backtest(recorder.attach(Strategy), None, "2024-01-01", "2024-01-01 00:09",
    ...          [(Codes.BTC_SWAP, "0.0005", "0.0002", 10)]).launche()  # doctest: +SKIP
    >>> recorder.recording()  # doctest: +SKIP
    Recording(2024-01-01 00:00 to 2024-01-01 00:09 +08:00, 11 samples every Minutely, 0 fills: BTC_SWAP)
    """

    codes: tuple[Codes, ...]
    every: Timer
    cash: Decimal
    margin: Decimal
    times: pa.TimestampArray
    pnl_texts: tuple[str, ...]
    rows: tuple[tuple[Any, ...], ...]  # per fill, laid out as `FillRow`
    placed: dict[Codes, int]
    cancelled: dict[Codes, int]
    prices: dict[Codes, pa.RecordBatch]
    last_prices: dict[Codes, Decimal]
    refused: tuple[Refused, ...] = ()
    funding_rows: tuple[tuple[int, Codes, Direction, str, int], ...] = ()
    liquidations: int = 0
    shortfall: Decimal = Decimal(0)
    # What the tables and statistics compute from the recording, kept for the next of them; not pickled.
    cache: dict[str, object] = dataclasses.field(default_factory=dict, compare=False, repr=False)

    def __getstate__(self) -> dict[str, object]:
        return {name: value for name, value in self.__dict__.items() if name != "cache"}

    def __setstate__(self, state: dict[str, object]) -> None:
        self.__dict__.update(state, cache={})

    def __len__(self) -> int:
        """The number of samples."""
        return len(self.pnl_texts)

    @property
    def pnl(self) -> tuple[Decimal, ...]:
        """The unrealised P&L of every sample, `Context.pnl`."""
        return cast(tuple[Decimal, ...], self._kept("pnl", lambda: tuple(map(Decimal, self.pnl_texts))))

    @property
    def fills(self) -> tuple[Fill, ...]:
        """Every fill, in order."""
        from .fill_book import fill_objects

        return cast(tuple[Fill, ...], self._kept("fills", lambda: tuple(fill_objects(self.rows, self.realised().pnl))))

    @property
    def balances(self) -> tuple[tuple[Decimal, Decimal], ...]:
        """The cash and margin totals after each fill."""
        return cast(tuple[tuple[Decimal, Decimal], ...], self._kept("balances", lambda: tuple(self.realised().balances)))

    @property
    def funding(self) -> dict[Codes, Decimal]:
        """The funding each swap of the run booked into the margin, exactly (negative when paid)."""
        def total() -> dict[Codes, Decimal]:
            found = {code: Decimal(0) for code in self.codes if code.is_swap()}
            with decimal.localcontext(EXACT):
                for _, code, _, amount, _ in self.funding_rows:
                    found[code] += Decimal(amount)
            return found

        return cast(dict[Codes, Decimal], self._kept("funding", total))

    def realised(self) -> Realised:
        """The P&L each fill realised and the cash and margin totals after it, worked out once."""
        from .fill_book import Realised

        def feed() -> Realised:
            realised = Realised(self.cash, self.margin, self.funding_rows)
            realised.feed(self.rows)
            return realised

        return cast(Realised, self._kept("realised", feed))

    def _kept(self, name: str, make: Callable[[], object]) -> object:
        found = self.cache.get(name)
        if found is None:
            found = self.cache[name] = make()
        return found

    def __repr__(self) -> str:
        if not self.pnl_texts:
            return "Recording(no samples)"
        first, last = self.moment(0), self.moment(-1)
        codes = ", ".join(str(code) for code in self.codes)
        return (f"Recording({first:%Y-%m-%d %H:%M} to {last:%Y-%m-%d %H:%M} {ZONE}, {len(self)} samples every "
                f"{self.every}, {len(self.rows)} fills: {codes})")

    def refused_by_code(self) -> dict[Codes, int]:
        """The number of refused placements per instrument of the run (0 for one with none)."""
        return refused_by_code(self.codes, self.refused)

    def moments(self) -> list[datetime.datetime]:
        """The times of the samples as `datetime`s at +08:00."""
        return list(self.times.cast(MICROSECONDS).to_pylist())

    def moment(self, index: int) -> datetime.datetime:
        """The time of sample `index` (negative counts from the end) as a `datetime` at +08:00."""
        moment: datetime.datetime = self.times.slice(index % len(self), 1).cast(MICROSECONDS)[0].as_py()
        return moment

    def samples(self) -> list[Sample]:
        """Every sample as a `Sample` of exact figures. This builds one Python object per sample; the tables are
        the fast way to look at a long run."""
        from .account_history import exact_accounts

        return [Sample(time, equity, nav, cash, margin, pnl)
                for time, (equity, nav, cash, margin, pnl) in zip(self.moments(), exact_accounts(self))]


class _Recorded(Protocol):
    def recording(self) -> Recording: ...


def as_recording(source: Recording | Recorder | _Recorded) -> Recording:
    """The recording of `source`: itself, or what a `Recorder` has recorded so far."""
    if isinstance(source, Recording):
        return source
    return source.recording()
