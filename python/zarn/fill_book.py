"""The fills a `Recorder` keeps during a run, as the engine's plain texts, and the P&L each realised.

During the run a fill costs one engine call and one tuple: its figures stay texts, and the P&L it realised is
worked out afterwards, once, in fill order."""

from __future__ import annotations

import decimal
from decimal import Decimal
from typing import Iterator, NamedTuple, Sequence

from .__core import Codes, Context, Direction, Side
from .recording import EXACT, Fill

ZERO = Decimal(0)


class FillRow(NamedTuple):
    """One fill as read at its hook: the minute (nanoseconds since the epoch), the engine's plain texts of the
    deal, of its side after it and of the account's cash and margin totals after it, and the order's fields."""

    nanos: int
    size: str
    price: str
    fee: str
    held: str
    entry: str
    cash: str
    margin: str
    id: str
    code: Codes
    direction: Direction
    side: Side
    remark: str | None


class Realised:
    """The P&L realised by each fill, fed the fills in order: for a swap fill, what the engine booked into the
    margin besides the fee; for a spot sale, the proceeds less the cost of the coins sold at the average cost of
    the coins held (a buy credits its size less the fee in coins and costs them at its fill price); 0 for a spot
    buy. Also the cash and margin totals after each fill: a spot fill moves only the cash, a swap fill only the
    margin."""

    def __init__(self, cash: Decimal, margin: Decimal):
        self.pnl: list[Decimal] = []
        self.balances: list[tuple[Decimal, Decimal]] = []
        self._cash, self._margin = cash, margin
        self._held: dict[tuple[Codes, Direction], Decimal] = {}  # side -> size held after its last fill
        self._cost: dict[Codes, Decimal] = {}  # spot pair -> cost of the coins held, at their buys' fill prices

    def feed(self, rows: list[FillRow]) -> None:
        """Takes the rows after those already fed."""
        with decimal.localcontext(EXACT):
            for row in rows[len(self.pnl):]:
                held = Decimal(row.held)
                before = self._held.get((row.code, row.direction), ZERO)
                self._held[(row.code, row.direction)] = held
                if row.code.is_swap():
                    after = Decimal(row.margin)
                    pnl = after - self._margin + Decimal(row.fee)
                    self._margin = after
                else:
                    self._cash = Decimal(row.cash)
                    pnl = self._spot(row.code, before, held, Decimal(row.size), Decimal(row.price))
                self.pnl.append(pnl)
                self.balances.append((self._cash, self._margin))

    def _spot(self, code: Codes, before: Decimal, held: Decimal, size: Decimal, price: Decimal) -> Decimal:
        cost = self._cost.pop(code, ZERO)
        if held > before:
            self._cost[code] = cost + (held - before) * price
            return ZERO
        sold = cost if not held else cost * size / before
        if held:
            self._cost[code] = cost - sold
        return size * price - sold


def fill_objects(rows: Sequence[FillRow], pnl: Sequence[Decimal]) -> Iterator[Fill]:
    """A `Fill` per row, with the P&L it realised."""
    for row, realised in zip(rows, pnl):
        yield Fill(Context.nanos_to_time(row.nanos), row.id, row.code, row.direction, row.side, Decimal(row.size),
                   Decimal(row.price), Decimal(row.fee), row.remark, realised, Decimal(row.held), Decimal(row.entry))
