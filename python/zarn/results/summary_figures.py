"""The figures of a summary: an account figure over the run (`Account`), what one instrument did
(`Activity`), and the return and the maximum drawdown they use. Sums are exact and quotients keep 28 digits,
whatever `decimal` context the caller has set."""

from __future__ import annotations

import dataclasses
import decimal
from decimal import Decimal
from typing import Iterable

from ..__core import Codes, Side
from .values import EXACT, Fill

QUOTIENTS = decimal.Context(prec=28)


def total_return(start: Decimal, end: Decimal) -> Decimal | None:
    """The change from `start` to `end` as a fraction of `start`; None when `start` is not positive."""
    if start <= 0:
        return None
    return QUOTIENTS.divide(EXACT.subtract(end, start), start)


def max_drawdown(values: Iterable[Decimal]) -> Decimal:
    """The largest fall from a running peak to a later value, as a fraction of that peak; 0 for a series that
    never falls. Values while the peak is not positive have no fraction and are passed over."""
    peak = None
    worst = Decimal(0)
    for value in values:
        if peak is None or value > peak:
            peak = value
        elif peak > 0:
            worst = max(worst, QUOTIENTS.divide(EXACT.subtract(peak, value), peak))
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
            _sum(fill.notional for fill in fills),
            _sum(fill.fee_value for fill in fills),
            _sum(fill.fee for fill in fills if fill.fee_in_coin),
        )


def _sum(values: Iterable[Decimal]) -> Decimal:
    total = Decimal(0)
    for value in values:
        total = EXACT.add(total, value)
    return total
