"""The fills a `Recorder` keeps during a run, as the engine's plain texts, and the P&L each realised.

During the run a fill costs one engine call and one tuple: its figures stay texts, and the P&L it realised is
worked out afterwards, once, in fill order."""

from __future__ import annotations

import decimal
from decimal import Decimal
from typing import Any, Final, Iterable, Iterator, NamedTuple, Sequence

from ..__core import Codes, Context, Direction, Side
from .recording import EXACT, Fill

ZERO = Decimal(0)


class FillRow(NamedTuple):
    """The layout of a fill's row, a plain tuple read at its hook: the minute (nanoseconds since the epoch), the
    engine's plain texts of the deal, of its side after it and of the account's cash and margin totals after it,
    and the order's fields."""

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
    kind: str  # the order's kind: "limit", "market" or "stop"
    liquidation: bool


HELD: Final = 4  # the place of `held` in a row


class SpotCost:
    """The coins held of one spot pair and what they cost, at their buys' fill prices; the caller computes in
    the exact context."""

    def __init__(self) -> None:
        self.held = self.cost = ZERO

    def fill(self, held: Decimal, size: Decimal, price: Decimal) -> Decimal:
        """Takes a fill that leaves `held` coins and returns the P&L it realised: 0 for a buy, which credits its
        size less the fee in coins and costs them at its fill price; for a sale, the proceeds less the cost of
        the coins sold at the average cost of the coins held."""
        before, self.held = self.held, held
        if held > before:
            self.cost += (held - before) * price
            return ZERO
        sold = self.cost if not held else self.cost * size / before
        self.cost = self.cost - sold if held else ZERO
        return size * price - sold


def spot_pnl(fills: Iterable[tuple[str, str, str]]) -> Iterator[Decimal]:
    """The P&L realised by each fill of one spot pair, given in order as the texts (held, size, price)."""
    cost = SpotCost()
    for held, size, price in fills:
        yield cost.fill(Decimal(held), Decimal(size), Decimal(price))


class Realised:
    """The P&L realised by each fill, fed the fills in order: for a swap fill, what the engine booked into the
    margin besides the fee and the funding paid since the swap fill before; for a spot fill, as `SpotCost` works
    it out. A liquidation's closing fills are recorded once the account stands as the liquidation left it, the
    shortfall taken off, so theirs is the move from the side's entry price to the fill price times the size, as
    the engine books it. Also the cash and margin totals after each fill: a spot fill moves only the cash, a swap
    fill only the margin."""

    def __init__(self, cash: Decimal, margin: Decimal,
                 funding: Sequence[tuple[int, Codes, Direction, str, int]] = ()):
        self.pnl: list[Decimal] = []
        self.balances: list[tuple[Decimal, Decimal]] = []
        self._cash, self._margin = cash, margin
        self._costs: dict[Codes, SpotCost] = {}
        self._entries: dict[tuple[Codes, Direction], Decimal] = {}
        self._funding = funding
        self._paid = 0  # the funding rows booked so far

    def _book_funding(self, fills_before: int) -> None:
        """Adds the payments made before the fill that follows `fills_before` fills to the margin."""
        while self._paid < len(self._funding) and self._funding[self._paid][4] <= fills_before:
            self._margin += Decimal(self._funding[self._paid][3])
            self._paid += 1

    def feed(self, rows: Sequence[tuple[Any, ...]]) -> None:
        """Takes the rows after those already fed."""
        with decimal.localcontext(EXACT):
            for row in map(FillRow._make, rows[len(self.pnl):]):
                self._book_funding(len(self.pnl))
                if row.code.is_swap():
                    after = Decimal(row.margin)
                    key = (row.code, row.direction)
                    if row.liquidation:
                        move = Decimal(row.price) - self._entries.get(key, ZERO)
                        pnl = move * Decimal(row.size) * (1 if row.direction == Direction.Long else -1)
                    else:
                        pnl = after - self._margin + Decimal(row.fee)
                    self._margin = after
                    self._entries[key] = Decimal(row.entry)
                else:
                    self._cash = Decimal(row.cash)
                    cost = self._costs.setdefault(row.code, SpotCost())
                    pnl = cost.fill(Decimal(row.held), Decimal(row.size), Decimal(row.price))
                self.pnl.append(pnl)
                self.balances.append((self._cash, self._margin))


def fill_objects(rows: Sequence[tuple[Any, ...]], pnl: Sequence[Decimal]) -> Iterator[Fill]:
    """A `Fill` per row, with the P&L it realised."""
    for row, realised in zip(map(FillRow._make, rows), pnl):
        yield Fill(Context.nanos_to_time(row.nanos), row.id, row.code, row.direction, row.side, Decimal(row.size),
                   Decimal(row.price), Decimal(row.fee), row.remark, realised, Decimal(row.held), Decimal(row.entry),
                   row.kind, row.liquidation)
