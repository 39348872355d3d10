"""The account at every sample of a recording, rebuilt from its fills and prices: float64 columns for tables and
statistics, and the same figures exactly, as integers at one scale.

Between two fills nothing but the prices moves, and the margin at funding times: cash and margin change only when
an order fills or funding is paid, and the size held and the average entry price of each side only when an order
fills. So a sample's cash is that after the last fill at or before its minute, and its margin that plus the
funding paid since. The nav is the cash (when the run has a spot pair) plus the margin (when it has a swap),
every spot holding at the minute's opening price, and per swap side (opening price − entry price) × size held,
negated for a short side. The equity is the engine's: cash + margin + `Context.pnl`, which is worked out again
here as the engine works it out (`engine_arithmetic`), from the fills and the engine's prices, so that the
recorder need not read it at every minute."""

from __future__ import annotations

import dataclasses
from typing import cast

import numpy as np
import numpy.typing as npt
import pyarrow as pa

from ..__core import Codes, Direction
from .engine_arithmetic import POWERS, Scales, added, multiplied, subtracted, zeros
from .engine_prices import engine_decimal, price_ints
from .exact_ints import Objects, Scaled, digits_of, from_decimal, rescaled
from .exact_ints import floats as int_floats
from .fill_columns import FillColumns, fill_columns
from .funding_columns import scale_of as funding_scale
from .funding_columns import paid_any, since_last_fill
from .recorded import Recorded
from .values import counted_accounts

MINUTE_NS = 60 * 10**9
Floats = npt.NDArray[np.float64]
Ints = npt.NDArray[np.int64]


@dataclasses.dataclass(frozen=True)
class FloatAccounts:
    """Per sample: cash, margin, unrealised P&L, the engine's equity and the nav, as float64, and whether any
    position was held."""

    cash: Floats
    margin: Floats
    pnl: Floats
    equity: Floats
    nav: Floats
    exposed: npt.NDArray[np.bool_]


@dataclasses.dataclass(frozen=True)
class ExactAccounts:
    """Per sample, as integers at `scale`: equity, nav, cash, margin and the engine's unrealised P&L."""

    scale: int
    equity: Objects
    nav: Objects
    cash: Objects
    margin: Objects
    pnl: Objects


def sample_minutes(recorded: Recorded) -> Ints:
    """The run's minute (0 at `begin`) of each sample; -1 for the start-up sample, taken before the first minute.
    Kept in the recording's cache."""
    return recorded.kept(_sample_minutes)


def _sample_minutes(recorded: Recorded) -> Ints:
    nanos = recorded.nanos()
    minutes: Ints = (nanos - nanos[0]) // MINUTE_NS
    minutes[0] = -1
    return minutes


def last_fills(recorded: Recorded) -> Ints:
    """For each sample, the index of the last fill at or before its minute; -1 before the first. Kept in the
    recording's cache."""
    return recorded.kept(_last_fills)


def _last_fills(recorded: Recorded) -> Ints:
    minutes = sample_minutes(recorded)
    fills: Ints = (fill_columns(recorded).nanos - recorded.nanos()[0]) // MINUTE_NS
    if not len(fills) or not len(minutes):
        return np.full(len(minutes), -1, dtype=np.int64)
    # Counting the fills of every minute once beats searching for each sample.
    counts = np.cumsum(np.bincount(fills + 1, minlength=int(max(minutes.max(), fills.max())) + 2))
    found: Ints = counts[minutes + 1] - 1
    return found


def float_accounts(recorded: Recorded) -> FloatAccounts:
    """The account of every sample as float64 columns. Kept in the recording's cache: do not change them."""
    return recorded.kept(_float_accounts)


def _float_accounts(recorded: Recorded) -> FloatAccounts:
    fills = fill_columns(recorded)
    minutes, last = sample_minutes(recorded), last_fills(recorded)
    cash = _stepped(last, fills.number["cash"], float(recorded.cash))
    margin = _stepped(last, fills.number["margin"], float(recorded.margin))
    if paid_any(recorded):
        paid_scale = funding_scale(recorded)
        margin += int_floats(since_last_fill(recorded, minutes, last, paid_scale), paid_scale)
    counts_cash, counts_margin = _counted(recorded)
    pnl, coins = np.zeros(len(minutes)), np.zeros(len(minutes))
    exposed = np.zeros(len(minutes), dtype=np.bool_)
    for (code, direction), indices, at in _sides(recorded):
        price = _opens(recorded, code, minutes)
        held = _stepped(at, fills.number["held"][indices], 0.0)
        entry = _stepped(at, fills.number["entry"][indices], 0.0)
        sign = 1.0 if direction == Direction.Long else -1.0
        side_pnl = np.where(price != 0, sign * (price - entry) * held, 0.0)
        pnl += side_pnl
        coins += held * price if code.is_spot() else side_pnl
        exposed |= held != 0
    nav = coins + (cash if counts_cash else 0.0) + (margin if counts_margin else 0.0)
    return FloatAccounts(cash, margin, pnl, cash + margin + pnl, nav, exposed)


def exact_accounts(recorded: Recorded) -> ExactAccounts:
    """The account of every sample exactly. Kept in the recording's cache: do not change them."""
    return recorded.kept(_exact_accounts)


def _exact_accounts(recorded: Recorded) -> ExactAccounts:
    fills = fill_columns(recorded)
    minutes, last = sample_minutes(recorded), last_fills(recorded)
    held, entry = fills.exact["held"], fills.exact["entry"]
    pnl_coefficients, pnl_scales = engine_pnl(recorded)
    cash_text, margin_text = fills.exact["cash"], fills.exact["margin"]
    # Per side, at the samples where it holds something: the size, the entry price and the engine's price.
    holdings = []
    for (code, direction), indices, at in _sides(recorded):
        sizes = np.where(at >= 0, held.ints[indices][at], 0)
        holding = np.flatnonzero(sizes != 0)
        engine = price_ints(_opens(recorded, code, minutes[holding]))
        holdings.append((direction, code.is_spot(), holding, sizes[holding], entry.ints[indices][at[holding]], engine))
    price_scale = max((scale for *_, (_, scale) in holdings), default=0)
    scale = max(cash_text.scale, margin_text.scale, digits_of(recorded.cash), digits_of(recorded.margin),
                int(pnl_scales.max(initial=0)), held.scale + max(price_scale, entry.scale), funding_scale(recorded))
    cash = _stepped_ints(last, cash_text.at(scale), from_decimal(recorded.cash, scale))
    margin = _stepped_ints(last, margin_text.at(scale), from_decimal(recorded.margin, scale))
    if paid_any(recorded):
        margin = margin + since_last_fill(recorded, minutes, last, scale)
    counts_cash, counts_margin = _counted(recorded)
    nav = np.zeros(len(minutes), dtype=object) + (cash if counts_cash else 0) + (margin if counts_margin else 0)
    per_size = scale - held.scale  # a price times a size held is at `scale`
    for direction, spot, holding, sizes, entries, (engine_prices, prices_scale) in holdings:
        prices = rescaled(engine_prices, prices_scale, per_size)
        if spot:
            nav[holding] += sizes * prices
        else:
            sign = 1 if direction == Direction.Long else -1
            moved = np.where(prices != 0, prices - rescaled(entries, entry.scale, per_size), 0)
            nav[holding] += sign * moved * sizes
    unrealised = pnl_coefficients * POWERS[scale - pnl_scales]
    return ExactAccounts(scale, cash + margin + unrealised, nav, cash, margin, unrealised)


def engine_pnl(recorded: Recorded) -> tuple[Objects, Scales]:
    """`Context.pnl` at every sample, as the engine works it out: per side held, (price − entry price) × size
    held, negated for a short side; per instrument its two sides added (0 without a price); the spot pairs
    added in the run's order, then the swaps, then the two sums. As (coefficient, scale) per sample. Kept in the
    recording's cache."""
    return recorded.kept(_engine_pnl)


def _engine_pnl(recorded: Recorded) -> tuple[Objects, Scales]:
    fills = fill_columns(recorded)
    minutes = sample_minutes(recorded)
    count = len(minutes)
    held, entry = _own(fills.exact["held"]), _own(fills.exact["entry"])
    sides = {key: at for key, _, at in _sides(recorded)}
    indices = fills.by_side
    sums = {True: zeros(count), False: zeros(count)}  # spot, swap
    for code in recorded.codes:
        keys = [(code, direction) for direction in (Direction.Long, Direction.Short) if (code, direction) in sides]
        if not keys:
            continue
        position = zeros(count)
        prices = None
        for key in keys:
            at = sides[key]
            sizes = np.where(at >= 0, held[0][indices[key]][at], 0)
            holding = np.flatnonzero(sizes != 0)
            if prices is None:
                prices = _engine_prices(recorded, code, minutes)
            valued = holding[prices[0][holding] != 0]
            chosen = indices[key][at[valued]]
            difference = subtracted((prices[0][valued], prices[1][valued]), (entry[0][chosen], entry[1][chosen]))
            if key[1] == Direction.Short:
                difference = (-difference[0], difference[1])
            side = zeros(count)
            side[0][valued], side[1][valued] = multiplied(difference, (held[0][chosen], held[1][chosen]))
            position = added(position, side)
        sums[code.is_spot()] = added(sums[code.is_spot()], position)
    return added(sums[True], sums[False])


def _own(figures: Scaled) -> tuple[Objects, Scales]:
    """Each figure as the engine holds it: its coefficient at its own digits, and those digits."""
    return figures.ints // POWERS[figures.scale - figures.digits], figures.digits


def _engine_prices(recorded: Recorded, code: Codes, minutes: Ints) -> tuple[Objects, Scales]:
    """The engine's last price of `code` at each of `minutes` (0 before the first), as (coefficient, scale)."""
    opens = _opens(recorded, code, minutes)
    distinct, inverse = np.unique(opens, return_inverse=True)
    made = [engine_decimal(value) for value in distinct.tolist()]
    coefficients = np.array([coefficient for coefficient, _ in made] or [0], dtype=object)
    scales = np.array([scale for _, scale in made] or [0], dtype=np.int64)
    return coefficients[inverse], scales[inverse]


def _counted(recorded: Recorded) -> tuple[bool, bool]:
    spot = any(code.is_spot() for code in recorded.codes)
    return counted_accounts(spot, any(not code.is_spot() for code in recorded.codes), recorded.all_accounts)


def _sides(recorded: Recorded) -> list[tuple[tuple[Codes, Direction], npt.NDArray[np.intp], Ints]]:
    """Per side: its key, its fills, and per sample the index among them of the last one at or before it. Kept in
    the recording's cache."""
    return recorded.kept(_side_fills)


def _side_fills(recorded: Recorded) -> list[tuple[tuple[Codes, Direction], npt.NDArray[np.intp], Ints]]:
    fills, last = fill_columns(recorded), last_fills(recorded)
    # A sample's last fill of the side is the last of the side's fills at or before the sample's last fill.
    return [(key, indices, np.searchsorted(indices, last, side="right") - 1) for key, indices in fills.by_side.items()]


def _opens(recorded: Recorded, code: Codes, minutes: Ints) -> Floats:
    """The opening price of `code` at each of `minutes`; 0 before the first (the start-up sample)."""
    opens = open_prices(recorded)[code]
    return cast(Floats, np.where(minutes >= 0, opens[np.maximum(minutes, 0)], 0.0))


def _stepped(index: Ints, values: Floats, before: float) -> Floats:
    """values[index] where index >= 0, `before` where it is -1."""
    if len(values) == 0:
        return np.full(len(index), before)
    return np.where(index >= 0, values[np.maximum(index, 0)], before)


def _stepped_ints(index: Ints, values: Objects, before: int) -> Objects:
    if len(values) == 0:
        return np.full(len(index), before, dtype=object)
    return cast(Objects, np.where(index >= 0, values[np.maximum(index, 0)], before))


def open_prices(recorded: Recorded) -> dict[Codes, Floats]:
    """The opening price of every minute of the run, per instrument. Kept in the recording's cache."""
    return recorded.kept(_open_prices)


def _open_prices(recorded: Recorded) -> dict[Codes, Floats]:
    return {code: batch.column("open").to_numpy() for code, batch in recorded.prices.items()}
