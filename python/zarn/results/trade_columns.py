"""The trades of a recording as columns, computed per figure over all fills at once.

A fill belongs to the position life of its side that is open when it fills; a life ends with the fill that
leaves its side flat. Its sums (sizes, notionals, realised P&L, fees) are exact: each figure is an integer at
one scale per column (`exact_ints`) and numpy sums them per life. The lives still open are few (one per side at
most), so they are replayed one fill at a time with `Trade` for their open P&L. When a figure does not fit
decimal128, every life is built with `Trade` instead, which gives the same columns."""

from __future__ import annotations

import dataclasses
import decimal
from decimal import Decimal
from typing import cast

import numpy as np
import numpy.typing as npt
import pyarrow as pa

from ..__core import Codes, Direction
from .exact_columns import exact_column, floats, names, texts
from .exact_ints import Objects, decimal_array, rescaled
from .exact_ints import floats as int_floats
from .fill_book import fill_objects
from .fill_columns import TIME, FillColumns, fill_columns
from .recording import EXACT, Recording
from .trades import Trade, trades

FIGURES = ("max_size", "entry_price", "exit_price", "gross_pnl", "fees", "funding", "net_pnl", "return", "open_pnl")
EXACT_FIGURES = ("gross_pnl", "fees", "funding", "net_pnl", "open_pnl")
# Integer quotients are rounded to float64 directly; below this denominator that equals rounding the 80-digit
# quotient of the exact context first.
SAFE_DENOMINATOR = 10**60


@dataclasses.dataclass(frozen=True)
class TradeColumns:
    """Per position life, in the order they opened: instrument, direction, entry and exit time (null while
    open), `FIGURES` as float64 and `EXACT_FIGURES` as exact columns (`exact_column`); and the total fees and
    the net P&L per instrument, exactly."""

    codes: list[Codes]
    directions: list[Direction]
    entry: pa.TimestampArray
    exit: pa.TimestampArray
    number: dict[str, pa.Array]
    exact: dict[str, pa.Array]
    fees: Decimal
    net_by_code: dict[Codes, Decimal]

    @property
    def closed(self) -> npt.NDArray[np.bool_]:
        return np.asarray(self.exit.is_valid().to_numpy(zero_copy_only=False), dtype=np.bool_)


def trade_columns(recording: Recording) -> TradeColumns:
    """The trades of `recording` as columns. Kept in the recording's cache: do not change them."""
    cached = recording.cache.get("trade_columns")
    if cached is None:
        cached = recording.cache["trade_columns"] = _columns(recording) or _from_trades(recording, trades(recording))
    return cast(TradeColumns, cached)


def _from_trades(recording: Recording, found: list[Trade]) -> TradeColumns:
    values: dict[str, list[Decimal | None]] = {
        "max_size": [trade.max_size for trade in found],
        "entry_price": [trade.entry_price for trade in found],
        "exit_price": [trade.exit_price for trade in found],
        "gross_pnl": [trade.gross_pnl for trade in found],
        "fees": [trade.fees for trade in found],
        "funding": [trade.funding for trade in found],
        "net_pnl": [trade.net_pnl for trade in found],
        "return": [trade.ret for trade in found],
        "open_pnl": [trade.open_pnl for trade in found],
    }
    text = {name: texts(column) for name, column in values.items()}
    net_by_code = {code: sum((trade.net_pnl for trade in found if trade.code == code), Decimal(0))
                   for code in recording.codes}
    return TradeColumns(
        codes=[trade.code for trade in found],
        directions=[trade.direction for trade in found],
        entry=cast(pa.TimestampArray, pa.array([trade.entry_time for trade in found], TIME)),
        exit=cast(pa.TimestampArray, pa.array([trade.exit_time for trade in found], TIME)),
        number={name: floats(column) for name, column in text.items()},
        exact={name: exact_column(text[name]) for name in EXACT_FIGURES},
        fees=sum((trade.fees for trade in found), Decimal(0)),
        net_by_code=net_by_code,
    )


def _scale(value: Decimal) -> int:
    """The fractional digits of `value` written in plain notation."""
    return max(0, -cast(int, value.as_tuple().exponent))


def _at(ints: Objects, scale: int, to: int) -> Objects:
    """Values at `scale` written at `to`; a smaller `to` is exact when no value has more digits than it."""
    if to >= scale:
        return rescaled(ints, scale, to)
    result: Objects = ints // 10 ** (scale - to)
    return result


def _max(digits: npt.NDArray[np.int64], *more: int) -> int:
    return max(0, int(digits.max()) if len(digits) else 0, *more)


def _lives(fills: FillColumns) -> tuple[npt.NDArray[np.intp], npt.NDArray[np.intp], npt.NDArray[np.intp]]:
    """Per fill the number of its life, numbered in the order they opened; the fill indices ordered by life (in
    fill order within one); and where each life starts in that order."""
    count = len(fills.codes)
    flat = fills.number["held"] == 0
    sides = fills.by_side.values()
    opens = np.zeros(count, dtype=np.bool_)
    for indices in sides:  # a life opens with its side's first fill and with each fill after a flat one
        opens[indices[0]] = True
        opens[indices[1:]] = flat[indices[:-1]]
    rank = np.cumsum(opens) - 1
    life = np.empty(count, dtype=np.intp)
    for indices in sides:
        life[indices] = rank[indices[opens[indices]]][np.cumsum(opens[indices]) - 1]
    order = np.argsort(life, kind="stable")
    starts = np.flatnonzero(opens[order])
    return life, order, starts


def _ends(fills: FillColumns, order: npt.NDArray[np.intp], starts: npt.NDArray[np.intp]) -> tuple[
        npt.NDArray[np.intp], npt.NDArray[np.intp], npt.NDArray[np.intp], npt.NDArray[np.bool_]]:
    """Per life (see `_lives`): where it stops in the life order, its first and its last fill, and whether that
    last fill left its side flat."""
    stops = np.append(starts[1:], len(fills.codes))
    firsts, lasts = order[starts], order[stops - 1]
    return stops, firsts, lasts, fills.number["held"][lasts] == 0


def trade_kinds(recording: Recording) -> dict[str, pa.Array]:
    """Per position life, in the order they opened, the order kind of the fill that opened it (`entry_kind`) and of
    the one that closed it (`exit_kind`, null while open)."""
    fills = fill_columns(recording)
    count = len(fills.codes)
    if not count:
        return {"entry_kind": pa.array([], pa.string()), "exit_kind": pa.array([], pa.string())}
    _, order, starts = _lives(fills)
    _, firsts, lasts, closed = _ends(fills, order, starts)
    kinds = names(fills.kinds)
    exits = pa.array(np.asarray(kinds.indices)[lasts], mask=~closed)
    return {"entry_kind": kinds.take(pa.array(firsts)), "exit_kind": pa.DictionaryArray.from_arrays(
        exits, kinds.dictionary)}


def _columns(recording: Recording) -> TradeColumns | None:
    # Funding goes to the lives by the order of payments and fills: `trades` books it one payment at a time.
    if recording.funding_rows:
        return None
    fills = fill_columns(recording)
    count = len(fills.codes)
    size, price, fee = (fills.scaled[name] for name in ("size", "price", "fee"))
    pnl = fills.pnl
    if not count or size is None or price is None or fee is None or pnl is None:
        return None
    adds = fills.long == fills.buy
    coin_fee = fills.spot & fills.buy
    life, order, starts = _lives(fills)
    stops, firsts, lasts, closed = _ends(fills, order, starts)
    in_closed = closed[life]

    def total(values: Objects) -> Objects:
        return cast(Objects, np.add.reduceat(values[order], starts))

    zero = np.zeros(count, dtype=object)
    notional = price.ints * size.ints  # at the scale price.scale + size.scale
    opened, entry_notional = total(np.where(adds, size.ints, zero)), total(np.where(adds, notional, zero))
    closed_size, exit_notional = total(np.where(adds, zero, size.ints)), total(np.where(adds, zero, notional))
    fee_scale = fee.scale + price.scale
    fees = total(np.where(coin_fee, fee.ints * price.ints, fee.ints * 10**price.scale))
    fee_digits = np.where(coin_fee, fee.digits + price.digits, fee.digits)
    realised = total(pnl.ints)

    # The lives still open, replayed fill by fill: their open P&L, and every figure of theirs from `Trade`.
    still_open = {int(index): _replay(recording, fills, order[starts[index]:stops[index]])
                  for index in np.flatnonzero(~closed)}
    open_gross = [trade.gross_pnl for trade in still_open.values()]
    open_fees = [trade.fees for trade in still_open.values()]
    open_pnl = [trade.open_pnl for trade in still_open.values()]
    gross_scale = _max(pnl.digits[in_closed], *map(_scale, open_gross))
    fees_scale = _max(fee_digits[in_closed], *map(_scale, open_fees))
    net_scale = max(gross_scale, fees_scale)
    open_scale = _max(np.zeros(0, dtype=np.int64), *map(_scale, open_pnl))
    gross = _at(realised, pnl.scale, gross_scale)
    fees = _at(fees, fee_scale, fees_scale)
    opens = np.zeros(len(starts), dtype=object)
    for index, trade in still_open.items():
        gross[index] = _integer(trade.gross_pnl, gross_scale)
        fees[index] = _integer(trade.fees, fees_scale)
        opens[index] = _integer(trade.open_pnl, open_scale)
    net = _at(gross, gross_scale, net_scale) - _at(fees, fees_scale, net_scale)
    no_funding = np.zeros(len(starts), dtype=object)
    scaled_sums = {"gross_pnl": (gross, gross_scale), "fees": (fees, fees_scale), "funding": (no_funding, 0),
                   "net_pnl": (net, net_scale), "open_pnl": (opens, open_scale)}  # the order of EXACT_FIGURES
    exact = {name: decimal_array(ints, scale) for name, (ints, scale) in scaled_sums.items()}
    notional_scale = price.scale + size.scale
    denominators = (opened * 10**price.scale, closed_size * 10**price.scale, entry_notional * 10**net_scale)
    if any(ints is None for ints in exact.values()) or any(
            len(ints) and max(abs(ints.min()), abs(ints.max())) >= SAFE_DENOMINATOR for ints in denominators):
        return None
    with np.errstate(divide="ignore", invalid="ignore"):
        entry_price = (entry_notional / denominators[0]).astype(np.float64)
        exit_price = np.where(closed_size != 0, exit_notional / np.where(closed_size != 0, denominators[1], 1),
                              0).astype(np.float64)
        ret = (net * 10**notional_scale / denominators[2]).astype(np.float64)
    exit_valid = closed_size != 0
    for index, trade in still_open.items():
        entry_price[index], ret[index] = float(trade.entry_price), float(trade.ret)
        exit_valid[index] = trade.exit_price is not None
        exit_price[index] = float(trade.exit_price) if trade.exit_price is not None else 0.0
    sums = {name: int_floats(ints, scale) for name, (ints, scale) in scaled_sums.items()}
    for index, trade in still_open.items():  # from the Decimals, whose zero may be negative
        for name in EXACT_FIGURES:
            sums[name][index] = float(getattr(trade, name))
    number = {
        "max_size": pa.array(np.maximum.reduceat(fills.number["held"][order], starts)),
        "entry_price": pa.array(entry_price),
        "exit_price": pa.array(exit_price, mask=~exit_valid),
        "gross_pnl": pa.array(sums["gross_pnl"]),
        "fees": pa.array(sums["fees"]),
        "funding": pa.array(sums["funding"]),
        "net_pnl": pa.array(sums["net_pnl"]),
        "return": pa.array(ret),
        "open_pnl": pa.array(sums["open_pnl"]),
    }
    nanos = fills.time.cast(pa.int64()).to_numpy()
    codes = [fills.codes[index] for index in firsts.tolist()]
    return TradeColumns(
        codes=codes,
        directions=[fills.directions[index] for index in firsts.tolist()],
        entry=cast(pa.TimestampArray, pa.array(nanos[firsts]).cast(TIME)),
        exit=cast(pa.TimestampArray, pa.array(nanos[lasts], mask=~closed).cast(TIME)),
        number=number,
        exact=cast(dict[str, pa.Array], exact),
        fees=_decimal(int(fees.sum()), fees_scale),
        net_by_code=_net_by_code(recording.codes, codes, net, net_scale, _life_scales(
            np.where(in_closed, np.maximum(pnl.digits, fee_digits), 0), order, starts, still_open)),
    )


def _life_scales(digits: npt.NDArray[np.int64], order: npt.NDArray[np.intp], starts: npt.NDArray[np.intp],
                 still_open: dict[int, Trade]) -> npt.NDArray[np.int64]:
    """Per life, the fractional digits of its net P&L written in plain notation."""
    scales: npt.NDArray[np.int64] = np.maximum.reduceat(digits[order], starts)
    for index, trade in still_open.items():
        scales[index] = _scale(trade.net_pnl)
    return scales


def _net_by_code(run: tuple[Codes, ...], codes: list[Codes], net: Objects, scale: int,
                 scales: npt.NDArray[np.int64]) -> dict[Codes, Decimal]:
    """The net P&L per instrument of the run, at the most fractional digits of its lives (0 without any)."""
    of = np.array([int(code) for code in codes])
    found = {}
    for code in run:
        mine = of == int(code)
        if mine.any():
            digits = int(scales[mine].max())
            found[code] = _decimal(int(net[mine].sum()) // 10 ** (scale - digits), digits)
        else:
            found[code] = Decimal(0)
    return found


def _replay(recording: Recording, fills: FillColumns, indices: npt.NDArray[np.intp]) -> Trade:
    """The life of the fills at `indices`, one at a time, marked at the last price."""
    rows, pnl = recording.rows, recording.realised().pnl
    first = int(indices[0])
    made = list(fill_objects([rows[index] for index in indices.tolist()], [pnl[index] for index in indices.tolist()]))
    trade = Trade(fills.codes[first], fills.directions[first], made[0].time)
    with decimal.localcontext(EXACT):
        for fill in made:
            trade.add(fill)
    trade.mark(recording.last_prices.get(trade.code, Decimal(0)))
    return trade


def _integer(value: Decimal, scale: int) -> int:
    with decimal.localcontext(EXACT):
        return int(value.scaleb(scale))


def _decimal(ints: int, scale: int) -> Decimal:
    with decimal.localcontext(EXACT):
        return Decimal(ints).scaleb(-scale)
