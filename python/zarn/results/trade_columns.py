"""The trades of a recording as columns: one row per position life of the ledger, its sums taken per life over
all fills at once, exactly, as integers at one scale.

A life still open at the end is marked at the last price: its open P&L is, for a swap side, (last price − entry
price) × size held, negated for a short; for spot coins, their value at the last price less their cost. Dust a
spot life left behind with no later life to join is shown as a row of its own, open, from the fill that left it,
so that the trades' net P&L always adds up to the nav's change (plus the shortfall a liquidation left). A swap
life's funding is what its side paid or earned while it lived; its net P&L is gross − fees + funding."""

from __future__ import annotations

import dataclasses
from decimal import Decimal
from typing import cast

import numpy as np
import numpy.typing as npt
import pyarrow as pa

from ..__core import Codes, Direction
from .exact_ints import Objects, digits_of, exact_array, from_decimal, quotients, rescaled, to_decimal
from .exact_ints import floats as int_floats
from .fill_columns import fill_columns, times
from .funding_columns import paid_any, per_life
from .funding_columns import scale_of as funding_scale
from .ledger import Indices, ledger
from .recorded import Recorded

FIGURES = ("max_size", "entry_price", "exit_price", "gross_pnl", "fees", "funding", "net_pnl", "return", "open_pnl")
EXACT_FIGURES = ("gross_pnl", "fees", "funding", "net_pnl", "open_pnl")


@dataclasses.dataclass(frozen=True)
class TradeColumns:
    """Per position life, in the order they opened: instrument, direction, entry and exit time (null while
    open), `FIGURES` as float64 and `EXACT_FIGURES` as exact columns; and the total fees and the net P&L per
    instrument, exactly."""

    codes: list[Codes]
    directions: list[Direction]
    entry_kinds: list[str]  # the kind of the order of the fill that opened the trade
    exit_kinds: list[str | None]  # and of the one that closed it; None while open
    entry: pa.TimestampArray
    exit: pa.TimestampArray
    closed: npt.NDArray[np.bool_]
    lengths: npt.NDArray[np.int64]  # exit − entry in nanoseconds, 0 while open
    number: dict[str, npt.NDArray[np.float64]]  # `exit_price` NaN where nothing reduced
    sums: dict[str, Objects]  # `EXACT_FIGURES` as integers at `scale`
    scale: int
    fees: Decimal
    net_by_code: dict[Codes, Decimal]

    def exact(self) -> dict[str, pa.Array]:
        """`EXACT_FIGURES` as exact columns."""
        return {name: exact_array(self.sums[name], self.scale) for name in EXACT_FIGURES}


def trade_columns(recorded: Recorded) -> TradeColumns:
    """The trades of `recorded` as columns. Kept in the recording's cache: do not change them."""
    return recorded.kept(_trade_columns)


def _trade_columns(recorded: Recorded) -> TradeColumns:
    fills, book = fill_columns(recorded), ledger(recorded)
    count = len(fills)
    held, entry, size = fills.exact["held"], fills.exact["entry"], fills.exact["size"]
    order, starts = book.order, book.starts
    lasts = order[np.append(starts[1:], count) - 1] if count else starts
    firsts = order[starts]

    def total(values: Objects) -> Objects:
        return cast(Objects, np.add.reduceat(values[order], starts)) if count else np.zeros(0, dtype=object)

    zero = np.zeros(count, dtype=object)
    opened, closed_size = total(np.where(fills.adds, size.ints, zero)), total(np.where(fills.adds, zero, size.ints))
    entry_notional = total(np.where(fills.adds, book.notional, zero))
    exit_notional = total(np.where(fills.adds, zero, book.notional))
    realised, fees = total(book.pnl), total(book.fee_value)
    max_size = np.maximum.reduceat(fills.number["held"][order], starts) if count else np.zeros(0)
    ended = book.ends[lasts]
    # Each life's last fill and whether it is marked at the last price: one still open, or one whose dust is left
    # with no later life of its side (shown as a row of its own after it).
    last_of_side = np.zeros(count, dtype=np.bool_)
    for indices in fills.by_side.values():
        last_of_side[indices[-1]] = True
    dusty = np.flatnonzero(ended & last_of_side[lasts] & (held.ints[lasts] != 0))
    codes = [fills.codes[index] for index in firsts.tolist()]
    directions = [fills.directions[index] for index in firsts.tolist()]
    last_prices = {code: recorded.last_prices.get(code, Decimal(0)) for code in set(codes)}
    price_scale = max(map(digits_of, last_prices.values()), default=0)
    scale = max(book.scale, held.scale + max(price_scale, entry.scale), funding_scale(recorded))
    marked = np.flatnonzero(~ended)
    marked_at = np.concatenate([lasts[marked], lasts[dusty]]).astype(np.intp)
    open_pnl = _open_pnl(fills.codes, fills.directions, held.ints, held.scale, entry.ints, entry.scale,
                         book.cost, book.scale, marked_at, last_prices, scale)
    # The rows: the lives, then the dust rows; `pick` orders them by the fill each opened at.
    dust_rows = len(starts) + np.arange(len(dusty))
    dust_at = lasts[dusty]
    pick = np.argsort(np.concatenate([firsts, dust_at]), kind="stable")
    nothing = np.zeros(len(dusty), dtype=object)
    marks = np.zeros(len(starts) + len(dusty), dtype=object)
    marks[np.concatenate([marked, dust_rows]).astype(np.intp)] = open_pnl
    gross = np.concatenate([rescaled(realised, book.scale, scale), nothing]) + marks
    fee_sums = np.concatenate([rescaled(fees, book.scale, scale), nothing])
    net = gross - fee_sums
    funding = np.zeros(len(net), dtype=object)
    paid = paid_any(recorded)
    if paid:
        funding[:len(starts)] = per_life(recorded, book.life, len(starts), scale)
        net = net + funding
    entry_value = np.concatenate([entry_notional, book.cost[dust_at]])  # a dust row entered at its cost
    entry_size = np.concatenate([rescaled(opened, size.scale, book.scale),
                                 rescaled(held.ints[dust_at], held.scale, book.scale)])
    reduced = np.concatenate([closed_size, nothing])
    opening = np.concatenate([firsts, dust_at]).astype(np.intp)[pick].tolist()
    closing = np.concatenate([lasts, dust_at]).astype(np.intp)[pick].tolist()
    all_codes = codes + [fills.codes[index] for index in dust_at.tolist()]
    all_directions = directions + [fills.directions[index] for index in dust_at.tolist()]
    exit_valid = np.concatenate([ended, np.zeros(len(dusty), dtype=np.bool_)])[pick]
    entries = fills.nanos[np.concatenate([firsts, dust_at])][pick]
    exits = np.concatenate([fills.nanos[lasts], np.zeros(len(dusty), dtype=np.int64)])[pick]
    sums = {"gross_pnl": gross, "fees": fee_sums, "funding": funding, "net_pnl": net,
            "open_pnl": marks}  # the order of EXACT_FIGURES
    number = {
        "max_size": np.concatenate([max_size, fills.number["held"][dust_at]])[pick],
        "entry_price": quotients(entry_value, entry_size)[pick],
        "exit_price": quotients(np.concatenate([exit_notional, nothing]),
                                 rescaled(reduced, size.scale, book.scale))[pick],
        "gross_pnl": int_floats(gross[pick], scale),
        "fees": int_floats(fee_sums[pick], scale),
        "funding": int_floats(funding[pick], scale) if paid else np.zeros(len(pick)),
        "net_pnl": int_floats(net[pick], scale),
        "return": quotients(net, rescaled(entry_value, book.scale, scale))[pick],
        "open_pnl": int_floats(marks[pick], scale),
    }
    of_code = np.array([int(code) for code in all_codes], dtype=np.int64)
    return TradeColumns(
        codes=[all_codes[index] for index in pick.tolist()],
        directions=[all_directions[index] for index in pick.tolist()],
        entry_kinds=[fills.kinds[index] for index in opening],
        exit_kinds=[fills.kinds[index] if closed else None for index, closed in zip(closing, exit_valid.tolist())],
        entry=times(entries),
        exit=times(exits, exit_valid),
        closed=exit_valid,
        lengths=np.where(exit_valid, exits - entries, 0),
        number=number,
        sums={name: values[pick] for name, values in sums.items()},
        scale=scale,
        fees=_sum(fee_sums, scale),
        net_by_code={code: _sum(net[of_code == int(code)], scale) for code in recorded.codes},
    )


def _open_pnl(codes: list[Codes], directions: list[Direction], held: Objects, held_scale: int, entry: Objects,
              entry_scale: int, cost: Objects, cost_scale: int, at: Indices, last_prices: dict[Codes, Decimal],
              scale: int) -> Objects:
    """What the size held after each fill `at` would realise at the last price, at `scale`: one value per side
    still holding at the end, so a few."""
    per_size = scale - held_scale  # a price times a size held is at `scale`
    marked = np.zeros(len(at), dtype=object)
    for position, index in enumerate(at.tolist()):
        code, size = codes[index], held[index]
        price = from_decimal(last_prices[code], per_size)
        if code.is_spot():
            marked[position] = size * price - cost[index] * 10 ** (scale - cost_scale)
        elif price:
            sign = 1 if directions[index] == Direction.Long else -1
            marked[position] = sign * (price - entry[index] * 10 ** (per_size - entry_scale)) * size
    return marked


def _sum(values: Objects, scale: int) -> Decimal:
    return to_decimal(int(values.sum()) if len(values) else 0, scale)
