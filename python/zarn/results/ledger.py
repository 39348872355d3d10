"""The exact ledger of a recording's fills, worked out column-wide: per fill its notional, its fee in USDC, the
P&L it realised and the cost of the spot coins its side holds after it, all integers at one money scale; and
the position life each fill belongs to.

A swap fill realises what the engine booked into the margin besides its fee: the move of the margin total since
the fill before it, plus the fee, less the funding paid between the two. A liquidation's closing fills are
recorded once the account stands as the liquidation left it, the shortfall taken off, so theirs is worked out as
the engine books it: the move from the side's entry price before the fill to the fill price, times the size,
negated for a short. A spot buy costs the coins it credited (its size less the fee in coins) at its
fill price; a sale realises its proceeds less the cost of the coins sold, the cost held times the share of the
coins sold, rounded half to even at the money scale. The rounding stays in the cost of the coins still held, so
the sale that empties a side realises exactly what is left, and no life leaves a residue.

A life runs from the first fill of a side (or the first after the previous life ended) to the fill that leaves
the side flat: for a swap, nothing held; for a spot pair, less than one step of the instrument's `decimals`,
since buy fees are paid in coins and leave dust. The dust stays in the side with its cost and joins the side's
next life."""

from __future__ import annotations

import dataclasses

import numpy as np
import numpy.typing as npt

from ..__core import Codes
from ..__core import __spot_costs as _spot_costs
from .exact_ints import Objects, digits_of, from_decimal, rescaled
from .fill_columns import FillColumns, Flags, fill_columns
from .funding_columns import between_fills, paid_any
from .funding_columns import scale_of as funding_scale
from .recorded import Recorded

Indices = npt.NDArray[np.intp]


@dataclasses.dataclass(frozen=True)
class Ledger:
    """Per fill, integers at `scale`: `notional`, `fee_value` (the fee in USDC, a fee in coins valued at the fill
    price), `pnl` (realised) and `cost` (spot: what the coins the side holds after the fill cost; 0 for a swap);
    `ends`: whether the fill ends its life. `life` numbers each fill's life in the order the lives opened;
    `order` lists the fills life by life (in fill order within one) and `starts` where each life begins in it."""

    scale: int
    notional: Objects
    fee_value: Objects
    pnl: Objects
    cost: Objects
    ends: Flags
    life: Indices
    order: Indices
    starts: Indices


def ledger(recorded: Recorded) -> Ledger:
    """The ledger of `recorded`'s fills. Kept in the recording's cache: do not change it."""
    return recorded.kept(_ledger)


def _ledger(recorded: Recorded) -> Ledger:
    fills = fill_columns(recorded)
    size, price, fee, held, margin = (fills.exact[name] for name in ("size", "price", "fee", "held", "margin"))
    margin_scale = max(margin.scale, digits_of(recorded.margin))
    scale = max(price.scale + size.scale, fee.scale + price.scale, held.scale + price.scale, margin_scale,
                funding_scale(recorded))
    liquidated = np.flatnonzero(fills.liquidation)
    if len(liquidated):
        scale = max(scale, fills.exact["entry"].scale + size.scale)
    notional = rescaled(price.ints * size.ints, price.scale + size.scale, scale)
    coin_fee = fills.spot & fills.buy
    fee_value = np.where(coin_fee, rescaled(fee.ints * price.ints, fee.scale + price.scale, scale),
                         fee.at(scale))
    # For each fill, the margin total before it: after the fill before, or at the start.
    margins = np.concatenate([np.array([from_decimal(recorded.margin, margin_scale)], dtype=object),
                              margin.at(margin_scale)])
    booked = rescaled(margins[1:] - margins[:-1], margin_scale, scale) + fee.at(scale)
    if paid_any(recorded):
        booked -= between_fills(recorded, scale)
    pnl = np.where(fills.spot, 0, booked) if len(fills) else np.zeros(0, dtype=object)
    if len(liquidated):
        pnl[liquidated] = _liquidation_pnl(fills, liquidated, scale)
    cost = np.zeros(len(fills), dtype=object)
    for (code, _), indices in fills.by_side.items():
        if code.is_spot():
            _spot_side(fills, indices, scale, notional, pnl, cost)
    ends = _ends(fills)
    life, order, starts = _lives(fills, ends)
    return Ledger(scale, notional, fee_value, pnl.astype(object), cost, ends, life, order, starts)


def _liquidation_pnl(fills: FillColumns, liquidated: Indices, scale: int) -> list[int]:
    """What each closing fill of a liquidation realised, at `scale`: (fill price − the side's entry price after
    its fill before) × size, negated for a short."""
    size, price, entry = (fills.exact[name] for name in ("size", "price", "entry"))
    common = max(price.scale, entry.scale)
    found = []
    for index in liquidated.tolist():
        side = fills.by_side[(fills.codes[index], fills.directions[index])]
        before = side[int(np.searchsorted(side, index)) - 1]
        move = price.ints[index] * 10 ** (common - price.scale) - entry.ints[before] * 10 ** (common - entry.scale)
        sign = 1 if fills.long[index] else -1
        found.append(sign * move * size.ints[index] * 10 ** (scale - common - size.scale))
    return found


def _spot_side(fills: FillColumns, indices: Indices, scale: int, notional: Objects, pnl: Objects,
               cost: Objects) -> None:
    """Sets `pnl` and `cost` of the fills of one spot side. The cost after a partial sale depends on the rounding
    of the sale before it, so the side is one scan, over plain integers."""
    size, price, held = (fills.exact[name] for name in ("size", "price", "held"))
    after = held.ints[indices]
    before = np.concatenate([np.zeros(1, dtype=object), after[:-1]])
    bought = rescaled((after - before) * price.ints[indices], held.scale + price.scale, scale)
    # The share sold is size / held before; with both as integers at their scales, that is
    # size · 10^held.scale / (before · 10^size.scale).
    to_held_scale, to_size_scale = 10**held.scale, 10**size.scale
    columns = (fills.buy[indices].tolist(), size.ints[indices].tolist(), before.tolist(), after.tolist(),
               bought.tolist(), notional[indices].tolist())
    # The core scans at 128 bits; a side whose figures outgrow them is scanned over Python's integers.
    found = _spot_costs(*columns, to_held_scale, to_size_scale)
    pnl[indices], cost[indices] = found if found is not None else _spot_scan(*columns, to_held_scale, to_size_scale)


def _spot_scan(buys: list[bool], units: list[int], before: list[int], after: list[int], bought: list[int],
               proceeds: list[int], to_held_scale: int, to_size_scale: int) -> tuple[list[int], list[int]]:
    carried = 0
    realised, costs = [], []
    for buy, size, had, left, paid, sold in zip(buys, units, before, after, bought, proceeds):
        if buy:
            carried += paid
            realised.append(0)
        else:
            share = carried if not left else _half_even(carried * size * to_held_scale, had * to_size_scale)
            carried -= share
            realised.append(sold - share)
        costs.append(carried)
    return realised, costs


def _half_even(numerator: int, denominator: int) -> int:
    """numerator / denominator rounded half to even (denominator > 0)."""
    quotient, remainder = divmod(numerator, denominator)
    twice = 2 * remainder
    return quotient + (twice > denominator or (twice == denominator and quotient % 2))


def _ends(fills: FillColumns) -> Flags:
    """Whether each fill leaves its side flat: nothing held on a swap, less than one step on a spot pair."""
    held = fills.exact["held"]
    steps: dict[Codes, int] = {}
    for code in set(fills.codes):
        # held · 10^decimals < 10^held.scale: less than one step.
        steps[code] = 10 ** code.decimals() if code.is_spot() else 10**held.scale
    factors = np.array([steps[code] for code in fills.codes], dtype=object)
    return np.asarray(held.ints * factors < 10**held.scale, dtype=np.bool_) if len(fills) else np.zeros(0, np.bool_)


def _lives(fills: FillColumns, ends: Flags) -> tuple[Indices, Indices, Indices]:
    count = len(fills)
    sides = fills.by_side.values()
    opens = np.zeros(count, dtype=np.bool_)
    for indices in sides:  # a life opens with its side's first fill and with each fill after one that ended
        opens[indices[0]] = True
        opens[indices[1:]] = ends[indices[:-1]]
    rank = np.cumsum(opens) - 1
    life = np.empty(count, dtype=np.intp)
    for indices in sides:
        life[indices] = rank[indices[opens[indices]]][np.cumsum(opens[indices]) - 1]
    order = np.argsort(life, kind="stable")
    return life, order, np.flatnonzero(opens[order])
