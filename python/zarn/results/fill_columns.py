"""A recording's fills as columns, taken from its rows once and shared by the tables, the trades and the account
history.

The figures are the engine's plain texts, which Arrow parses into float64 column-wide. The P&L each fill
realised is worked out column-wide too, as exact integers (`exact_ints`): for a swap fill, the move of the margin
total since the swap fill before it plus its fee; a spot fill's cost-basis arithmetic runs one spot fill at a
time, as it divides."""

from __future__ import annotations

import dataclasses
import decimal
from decimal import Decimal
from typing import cast

import numpy as np
import numpy.typing as npt
import pyarrow as pa

from ..__core import Codes, Direction, Side
from .exact_columns import exact_column, floats, texts
from .exact_ints import Scaled, decimal_array, rescaled, scaled
from .exact_ints import floats as int_floats
from .fill_book import FillRow, spot_pnl
from .recording import EXACT, ZONE, Recording

TIME = pa.timestamp("ns", tz=ZONE)
TEXTS = ("size", "price", "fee", "held", "entry", "cash", "margin")  # the engine's texts, kept as they are
FIGURES = ("size", "price", "fee", "pnl", "held", "entry")
SCALED = ("size", "price", "fee", "held")  # the figures the trades and the realised P&L add up exactly


@dataclasses.dataclass(frozen=True)
class FillColumns:
    """Per fill: its time, id, instrument, direction, side, remark and order kind; whether it is on a spot pair, a
    buy, of a long side and a liquidation's; each of `TEXTS` as text, each of `FIGURES` as float64, each of
    `SCALED` and its realised P&L exactly (`scaled`, `pnl`; None when a figure does not fit decimal128). `by_side`
    holds the indices of the fills of each side, (instrument, direction), in fill order."""

    recording: Recording
    time: pa.TimestampArray
    ids: list[str]
    codes: list[Codes]
    directions: list[Direction]
    sides: list[Side]
    remarks: list[str | None]
    kinds: list[str]  # the orders' kinds: "limit", "market" or "stop"
    spot: npt.NDArray[np.bool_]
    buy: npt.NDArray[np.bool_]
    long: npt.NDArray[np.bool_]
    text: dict[str, pa.StringArray]
    number: dict[str, npt.NDArray[np.float64]]
    scaled: dict[str, Scaled | None]
    pnl: Scaled | None
    by_side: dict[tuple[Codes, Direction], npt.NDArray[np.intp]]
    liquidation: npt.NDArray[np.bool_]  # the closing fills of liquidations

    def pnl_exact(self) -> pa.Array:
        """The realised P&L as `exact_column` makes it of the figures' texts."""
        if self.pnl is not None:
            widest = int(self.pnl.digits.max()) if len(self.pnl.digits) else 0
            ints = self.pnl.ints // 10 ** (self.pnl.scale - widest)
            made = decimal_array(ints, widest) if len(ints) else None
            if made is not None:
                return made
        return exact_column(texts(self.recording.realised().pnl))


def fill_columns(recording: Recording) -> FillColumns:
    """The fills of `recording` as columns. Kept in the recording's cache: do not change them."""
    cached = recording.cache.get("fill_columns")
    if cached is None:
        cached = recording.cache["fill_columns"] = _fill_columns(recording)
    return cast(FillColumns, cached)


def _fill_columns(recording: Recording) -> FillColumns:
    rows = recording.rows
    count = len(rows)
    # One copy into a two-dimensional array, then each column out of it, in C.
    table = np.array(rows, dtype=object).reshape(count, len(FillRow._fields))
    nanos, *figures, ids, codes, directions, sides, remarks, kinds, liquidations = (
        table[:, index].tolist() for index in range(len(FillRow._fields)))
    listed = dict(zip(TEXTS, figures))
    text = {name: cast(pa.StringArray, pa.array(column, pa.string())) for name, column in listed.items()}
    code_values = np.fromiter(map(int, codes), np.int64, count)
    spot_values = [int(code) for code in set(codes) if code.is_spot()]
    spot = np.isin(code_values, spot_values)
    buy = np.fromiter(map(Side.Buy.__eq__, sides), np.bool_, count)
    long = np.fromiter(map(Direction.Long.__eq__, directions), np.bool_, count)
    # The sides in the order of their first fills.
    _, firsts, side_ids = np.unique(2 * code_values + long, return_index=True, return_inverse=True)
    by_side = {(codes[first], directions[first]): np.flatnonzero(side_ids == id_)
               for id_, first in sorted(enumerate(firsts.tolist()), key=lambda pair: pair[1])}
    number = {name: floats(text[name]).to_numpy(zero_copy_only=False) for name in FIGURES if name in text}
    exact = {name: scaled(text[name]) for name in SCALED}
    pnl = _realised(recording, text, exact, listed, spot, by_side)
    number["pnl"] = (int_floats(pnl.ints, pnl.scale) if pnl is not None else
                     floats(texts(recording.realised().pnl)).to_numpy(zero_copy_only=False))
    return FillColumns(
        recording=recording,
        time=cast(pa.TimestampArray, pa.array(nanos, pa.int64()).cast(TIME)),
        ids=ids, codes=codes, directions=directions, sides=sides, remarks=remarks, kinds=kinds,
        spot=spot, buy=buy, long=long, text=text, number=number, scaled=exact, pnl=pnl, by_side=by_side,
        liquidation=np.fromiter(liquidations, np.bool_, count),
    )


def _realised(recording: Recording, text: dict[str, pa.StringArray], exact: dict[str, Scaled | None],
              listed: dict[str, list[str]], spot: npt.NDArray[np.bool_],
              by_side: dict[tuple[Codes, Direction], npt.NDArray[np.intp]]) -> Scaled | None:
    """The P&L each fill realised, as `Realised` works it out, as integers with each figure's own digits; None
    when funding or a liquidation moved the margin between fills, which `Realised` takes out one row at a time."""
    if recording.funding_rows or recording.liquidations:
        return None
    count = len(spot)
    margin = scaled(pa.concat_arrays([texts([recording.margin]), text["margin"]]))  # the start, then each fill
    fee = exact["fee"]
    sales = _spot_sales(listed, exact, by_side)
    if margin is None or fee is None or sales is None:
        return None
    scale = max(margin.scale, fee.scale, sales.scale)
    after = rescaled(margin.ints, margin.scale, scale)
    # For each fill, the margin row of the swap fill before it (row 0: the start).
    setters = np.where(~spot, np.arange(1, count + 1), 0)
    before = np.concatenate([[0], np.maximum.accumulate(setters)[:-1]]) if count else setters
    ints = np.where(~spot, after[1:] - after[before] + rescaled(fee.ints, fee.scale, scale),
                    rescaled(sales.ints, sales.scale, scale))
    digits = np.where(~spot, np.maximum(np.maximum(margin.digits[1:], margin.digits[before]), fee.digits),
                      sales.digits)
    return Scaled(ints, scale, digits)


def _spot_sales(listed: dict[str, list[str]], exact: dict[str, Scaled | None],
                by_side: dict[tuple[Codes, Direction], npt.NDArray[np.intp]]) -> Scaled | None:
    """The P&L of every fill (0 off spot pairs) from the cost of the coins held, as `SpotCost` works it out."""
    held, size, price = (exact[name] for name in ("held", "size", "price"))
    if held is None or size is None or price is None:
        return None
    scale = max(size.scale, held.scale) + price.scale
    ints = np.zeros(len(held.ints), dtype=object)
    digits = np.zeros(len(held.ints), dtype=np.int64)
    for (code, _), indices in by_side.items():
        if not code.is_spot():
            continue
        after = held.ints[indices]
        before = np.concatenate([np.zeros(1, dtype=object), after[:-1]])
        buys = after > before
        flat = after == 0
        if np.any(~buys & ~flat):  # a sale of part of the coins divides their cost: one fill at a time
            return _spot_sales_one_by_one(listed, by_side)
        # A life of the coins runs from a buy after flat to the sale of them all: that sale realises its proceeds
        # less the cost of the buys of its life.
        bought = np.where(buys, (after - before) * price.ints[indices], 0)
        bought_digits = np.where(buys, np.maximum(held.digits[indices], np.concatenate(
            [[0], held.digits[indices][:-1]])) + price.digits[indices], 0)
        starts = np.flatnonzero(np.concatenate([[True], flat[:-1]]))
        life = np.cumsum(np.concatenate([[0], flat[:-1]]))
        cost = np.add.reduceat(bought, starts)[life]
        cost_digits = np.maximum.reduceat(bought_digits, starts)[life]
        proceeds = size.ints[indices] * price.ints[indices]
        sales = indices[flat]
        ints[sales] = (rescaled(proceeds[flat], size.scale + price.scale, scale)
                       - rescaled(cost[flat], held.scale + price.scale, scale))
        digits[sales] = np.maximum(size.digits[indices][flat] + price.digits[indices][flat], cost_digits[flat])
    return Scaled(ints, scale, digits)


def _spot_sales_one_by_one(listed: dict[str, list[str]],
                           by_side: dict[tuple[Codes, Direction], npt.NDArray[np.intp]]) -> Scaled | None:
    pnl = [Decimal(0)] * len(listed["size"])
    held, size, price = (listed[name] for name in ("held", "size", "price"))
    with decimal.localcontext(EXACT):
        for (code, _), indices in by_side.items():
            if code.is_spot():
                for index, realised in zip(indices.tolist(), spot_pnl(
                        [(held[index], size[index], price[index]) for index in indices.tolist()])):
                    pnl[index] = realised
    return scaled(texts(pnl))
