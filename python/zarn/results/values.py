"""The values a recording is made of: the account at one moment (`Sample`), one filled order (`Fill`), and the
times of both as `datetime`s at +08:00."""

from __future__ import annotations

import dataclasses
import datetime
import decimal
from decimal import Decimal
from typing import Any, Iterable, NamedTuple, Sequence

import numpy as np
import numpy.typing as npt
import pyarrow as pa

from ..__core import Codes, Direction, Order, Side
from ..strategy.account import net_asset_value

ZONE = "+08:00"
MICROSECONDS = pa.timestamp("us", tz=ZONE)  # the unit of datetime
CST = datetime.timezone(datetime.timedelta(hours=8))
EPOCH = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc).astimezone(CST)
# Sums and products of the engine's figures never round here, whatever context the caller has set.
EXACT = decimal.Context(prec=decimal.MAX_PREC, Emax=decimal.MAX_EMAX, Emin=decimal.MIN_EMIN)


def moment(nanos: int) -> datetime.datetime:
    """The instant `nanos` nanoseconds after the epoch as a `datetime` at +08:00 (to the microsecond)."""
    return EPOCH + datetime.timedelta(microseconds=nanos // 1000)


def moments(nanos: npt.NDArray[np.int64]) -> list[datetime.datetime]:
    """`moment` of each. Arithmetic on `datetime`s rather than Arrow's conversion of zoned timestamps, which keeps
    a few bytes of every value it converts."""
    return [EPOCH + datetime.timedelta(microseconds=micros) for micros in (nanos // 1000).tolist()]


@dataclasses.dataclass(frozen=True)
class Sample:
    """The account at one moment, in USDC.

    `equity` is the engine's own figure, `Context.get_equity()`: cash, margin and the unrealised P&L of every
    position. It counts spot coins only by their unrealised P&L, so buying coins lowers it by what they cost and
    selling them raises it by the proceeds. `nav` counts the spot coins at their last price instead: cash when
    the run has a spot pair, margin when it has a swap (both with `all_accounts`), every spot holding times its
    last price, and the unrealised P&L of the swaps."""

    time: datetime.datetime
    equity: Decimal
    nav: Decimal
    cash: Decimal  # total spot cash, frozen part included
    margin: Decimal  # total swap margin, frozen part included
    pnl: Decimal  # unrealised P&L of all positions, `Context.pnl`

    @classmethod
    def of(cls, context: Any, all_accounts: bool = False) -> Sample:
        """The account of a `Context` now.

        >>> Sample.of(recorder.context).nav  # doctest: +SKIP
        """
        cash, margin = context.cash.total, context.margin.total
        codes = list(context.symbols)
        counts_cash, counts_margin = counted_accounts(any(code.is_spot() for code in codes),
                                                      any(not code.is_spot() for code in codes), all_accounts)
        # The value of both accounts, less the one the run does not use.
        nav = net_asset_value(context)
        nav = nav if counts_cash else EXACT.subtract(nav, cash)
        nav = nav if counts_margin else EXACT.subtract(nav, margin)
        return cls(context.time, context.get_equity(), nav, cash, margin, context.pnl)


def counted_accounts(spot: bool, swap: bool, all_accounts: bool) -> tuple[bool, bool]:
    """Whether the nav counts the spot cash and the swap margin: those the run's instruments use, or both when
    asked (and when the run has no instrument at all)."""
    both = all_accounts or not (spot or swap)
    return both or spot, both or swap


@dataclasses.dataclass(frozen=True)
class Fill:
    """One filled order. `fee` is in the coin bought for a spot buy and in USDC for every other fill.

    `pnl` is the P&L the fill realised, in USDC: for a swap fill that reduces a side, the amount the engine booked
    into the margin, the move from the side's average entry price to the fill price times the size; for a spot
    sale, the proceeds less the cost of the coins sold, at the average cost of the coins held (each buy costs the
    coins it credited, valued at its fill price); 0 for every fill that adds. `held` and `entry` are the side's
    `size.total` and average entry price `price` after the fill; `kind` the order's kind, "limit", "market" or
    "stop"; `liquidation` whether it closed a side in a liquidation (the engine's order)."""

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
    liquidation: bool = False

    @classmethod
    def of(cls, order: Order, time: datetime.datetime, pnl: Decimal = Decimal(0), held: Decimal = Decimal(0),
           entry: Decimal = Decimal(0)) -> Fill:
        """The fill of a completed `Order`.

        >>> Fill.of(order, order_time).notional  # doctest: +SKIP
        """
        return cls(time, order.id, order.code, order.direction, order.side, order.deal_size, order.deal_price,
                   order.deal_fee, order.remark, pnl, held, entry, order.kind, order.liquidation)

    @property
    def notional(self) -> Decimal:
        """What the fill traded, in USDC."""
        return EXACT.multiply(self.price, self.size)

    @property
    def fee_in_coin(self) -> bool:
        """Whether the fee was charged in the coin bought (a spot buy) rather than in USDC."""
        return self.code.is_spot() and self.side == Side.Buy

    @property
    def fee_value(self) -> Decimal:
        """The fee in USDC; a fee charged in coins is valued at the fill price."""
        return EXACT.multiply(self.fee, self.price) if self.fee_in_coin else self.fee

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
        """As the end-of-run warning lists it: "3 BTC_SWAP for lack of margin".

        >>> Refused(Codes.BTC_SWAP, "margin", 3, moment(0), "").describe()
        '3 BTC_SWAP for lack of margin'
        """
        why = "a link (oco) it could not make" if self.reason == "oco" else f"lack of {self.reason}"
        return f"{self.orders} {self.code} for {why}"


def refused_by_code(codes: Sequence[Codes], refused: Iterable[Refused]) -> dict[Codes, int]:
    """The number of refused placements per instrument of `codes` (0 for one with none).

    >>> refused_by_code([Codes.HYPE], [])
    {Codes.HYPE: 0}
    """
    counts = dict.fromkeys(codes, 0)
    for entry in refused:
        counts[entry.code] = counts.get(entry.code, 0) + entry.orders
    return counts
