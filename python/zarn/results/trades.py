"""Position lives, from flat to flat, per instrument and side, built from a recording's fills."""

from __future__ import annotations

import dataclasses
import datetime
import decimal
from decimal import Decimal
from typing import cast

from ..__core import Codes, Direction
from .recording import EXACT, Fill, Recording

ZERO = Decimal(0)


@dataclasses.dataclass
class Trade:
    """One position life. Prices are size-weighted averages of the fills that opened (entry) and reduced (exit)
    it; `gross_pnl` is the P&L its fills realised plus, while it is still open, `open_pnl`, what the size held
    would realise at the last price: for a swap side the engine's unrealised P&L, for spot coins their value at
    the last price less their cost. `fees` are in USDC, a fee charged in coins valued at its fill price; `funding`,
    for a swap side, what it booked in funding while held (negative when paid). `net_pnl` is `gross_pnl` less
    `fees` plus `funding`."""

    code: Codes
    direction: Direction
    entry_time: datetime.datetime
    exit_time: datetime.datetime | None = None
    max_size: Decimal = ZERO
    opened: Decimal = ZERO  # the size of the fills that opened or added
    entry_notional: Decimal = ZERO
    closed: Decimal = ZERO  # the size of the fills that reduced
    exit_notional: Decimal = ZERO
    realised: Decimal = ZERO
    fees: Decimal = ZERO
    open_pnl: Decimal = ZERO
    held: Decimal = ZERO
    entry: Decimal = ZERO  # the engine's average entry price of the size held
    cost: Decimal = ZERO  # spot only: what the coins held cost, at their buys' fill prices
    funding: Decimal = ZERO  # swap only: the funding booked while the side was held, negative when paid

    @property
    def entry_price(self) -> Decimal:
        with decimal.localcontext(EXACT):
            return self.entry_notional / self.opened

    @property
    def exit_price(self) -> Decimal | None:
        if not self.closed:
            return None
        with decimal.localcontext(EXACT):
            return self.exit_notional / self.closed

    @property
    def gross_pnl(self) -> Decimal:
        return self.realised + self.open_pnl

    @property
    def net_pnl(self) -> Decimal:
        return self.gross_pnl - self.fees + self.funding

    @property
    def ret(self) -> Decimal:
        """The net P&L as a fraction of the entry notional."""
        with decimal.localcontext(EXACT):
            return self.net_pnl / self.entry_notional

    def add(self, fill: Fill) -> None:
        """Adds a fill of the trade's side; the caller computes in the exact context."""
        notional = fill.notional
        if fill.adds:
            self.opened += fill.size
            self.entry_notional += notional
            self.cost += (fill.held - self.held) * fill.price
        else:
            self.closed += fill.size
            self.exit_notional += notional
            self.cost -= notional - fill.pnl
        self.realised += fill.pnl
        self.fees += fill.fee_value
        self.held, self.entry = fill.held, fill.entry
        self.max_size = max(self.max_size, fill.held)
        if not fill.held:
            self.exit_time = fill.time

    def mark(self, last_price: Decimal) -> None:
        """Sets `open_pnl` of a trade still open at `last_price`."""
        with decimal.localcontext(EXACT):
            if self.code.is_spot():
                self.open_pnl = self.held * last_price - self.cost
            else:
                sign = 1 if self.direction == Direction.Long else -1
                self.open_pnl = sign * (last_price - self.entry) * self.held if last_price else ZERO


def trades(recording: Recording) -> list[Trade]:
    """Every position life of the recording, in the order they opened; those still open are marked at the last
    prices and have no exit time. Kept in the recording's cache: do not change them."""
    cached = recording.cache.get("trades")
    if cached is not None:
        return cast(list[Trade], cached)
    found: list[Trade] = []
    live: dict[tuple[Codes, Direction], Trade] = {}
    payments = iter(recording.funding_rows)
    payment = next(payments, None)
    with decimal.localcontext(EXACT):
        for index, fill in enumerate(recording.fills):
            # A payment goes to the life of its side held when it was made: before the fills that came after it.
            while payment is not None and payment[4] <= index:
                _book_funding(live, payment)
                payment = next(payments, None)
            key = (fill.code, fill.direction)
            trade = live.get(key)
            if trade is None:
                trade = live[key] = Trade(fill.code, fill.direction, fill.time)
                found.append(trade)
            trade.add(fill)
            if trade.exit_time is not None:
                del live[key]
        while payment is not None:
            _book_funding(live, payment)
            payment = next(payments, None)
    for (code, _), trade in live.items():
        trade.mark(recording.last_prices.get(code, ZERO))
    recording.cache["trades"] = found
    return found


def _book_funding(live: dict[tuple[Codes, Direction], Trade], payment: tuple[int, Codes, Direction, str, int]) -> None:
    _, code, direction, amount, _ = payment
    trade = live.get((code, direction))
    if trade is not None:  # a side pays only while it holds something, so its life is open
        trade.funding += Decimal(amount)
