"""The figures of a recorded backtest: return and maximum drawdown of the account, and per instrument the
orders placed, cancelled and refused, the fills, what they traded and the fees they paid; funding and
liquidations when there were any."""

from __future__ import annotations

import dataclasses
import html
from decimal import Decimal
from typing import Iterable, Literal, overload

from ..__core import Codes, Side
from .recorder import Fill, Recorder, Sample
from .recording import refused_by_code
from .summary_table import summary_table


def total_return(start: Decimal, end: Decimal) -> Decimal | None:
    """The change from `start` to `end` as a fraction of `start`; None when `start` is not positive."""
    if start <= 0:
        return None
    return (end - start) / start


def max_drawdown(values: Iterable[Decimal]) -> Decimal:
    """The largest fall from a running peak to a later value, as a fraction of that peak; 0 for a series that
    never falls. Values while the peak is not positive have no fraction and are passed over."""
    peak = None
    worst = Decimal(0)
    for value in values:
        if peak is None or value > peak:
            peak = value
        elif peak > 0:
            worst = max(worst, (peak - value) / peak)
    return worst


@dataclasses.dataclass(frozen=True)
class Account:
    """One account figure over the run: its first and last sample, its return and its maximum drawdown."""

    start: Decimal
    end: Decimal
    total_return: Decimal | None
    max_drawdown: Decimal

    @classmethod
    def of(cls, values: list[Decimal]) -> Account:
        return cls(values[0], values[-1], total_return(values[0], values[-1]), max_drawdown(values))


@dataclasses.dataclass(frozen=True)
class Activity:
    """What one instrument did. `refused` counts the placements order entry refused (not enough cash, margin or
    position, or a link it could not make). `fees` is in USDC, spot buy fees valued at their fill price;
    `coin_fees` is the part of them charged in the coin bought, in that coin (0 for a swap)."""

    code: Codes
    placed: int
    cancelled: int
    refused: int
    fills: int
    buys: int
    sells: int
    traded: Decimal  # the sum of the fills' notional, in USDC
    fees: Decimal
    coin_fees: Decimal

    @classmethod
    def of(cls, code: Codes, placed: int, cancelled: int, refused: int, fills: list[Fill]) -> Activity:
        buys = sum(1 for fill in fills if fill.side == Side.Buy)
        return cls(
            code, placed, cancelled, refused, len(fills), buys, len(fills) - buys,
            sum((fill.notional for fill in fills), Decimal(0)),
            sum((fill.fee_value for fill in fills), Decimal(0)),
            sum((fill.fee for fill in fills if fill.fee_in_coin), Decimal(0)),
        )


# The fields of `Activity` that `Summary.total` adds up: counts, and amounts of money.
CountField = Literal["placed", "cancelled", "refused", "fills", "buys", "sells"]
MoneyField = Literal["traded", "fees", "coin_fees"]


@dataclasses.dataclass(frozen=True, repr=False)
class Summary:
    """The figures of one backtest, from its recorder: `equity` and `nav` (see `Sample`) over the samples, and
    one `Activity` per instrument in the order of the run. `funding` is what each swap booked in funding (USDC,
    negative when paid), `liquidations` the liquidation events and `shortfall` the margin below zero they left,
    which the exchange's insurance fund took rather than the account."""

    first: Sample
    last: Sample
    samples: int
    equity: Account
    nav: Account
    instruments: tuple[Activity, ...]
    funding: dict[Codes, Decimal] = dataclasses.field(default_factory=dict)
    liquidations: int = 0
    shortfall: Decimal = Decimal(0)

    @classmethod
    def of(cls, recorder: Recorder) -> Summary:
        samples = recorder.samples
        if not samples:
            raise ValueError("the recorder has no samples: hand recorder.attach(strategy) to Backtest and run it")
        fills: dict[Codes, list[Fill]] = {code: [] for code in recorder.codes}
        for fill in recorder.fills:
            fills[fill.code].append(fill)
        refused = refused_by_code(recorder.codes, recorder.refused)
        instruments = tuple(Activity.of(code, recorder.placed[code], recorder.cancelled[code], refused[code],
                                        fills[code]) for code in recorder.codes)
        recording = recorder.recording()
        return cls(samples[0], samples[-1], len(samples), Account.of([sample.equity for sample in samples]),
                   Account.of([sample.nav for sample in samples]), instruments, recording.funding,
                   recording.liquidations, recording.shortfall)

    @overload
    def total(self, field: CountField) -> int: ...
    @overload
    def total(self, field: MoneyField) -> Decimal: ...

    def total(self, field: CountField | MoneyField) -> int | Decimal:
        """The sum of one `Activity` field over every instrument, such as `total("fees")`."""
        values: list[int | Decimal] = [getattr(activity, field) for activity in self.instruments]
        return sum(values, 0)

    @property
    def refused(self) -> int:
        """The number of placements order entry refused, over every instrument."""
        return self.total("refused")

    def table(self) -> str:
        """The summary as a plain text table."""
        return summary_table(self)

    def __repr__(self) -> str:
        return self.table()

    def _repr_html_(self) -> str:
        return f"<pre>{html.escape(self.table())}</pre>"
