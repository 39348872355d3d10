"""The account at every sample of a recording, rebuilt from its fills and prices: float64 columns computed in one
go for tables and statistics, and the exact figures row by row on request.

Between two fills nothing but the prices moves, and the margin at funding times: cash and margin change only
when an order fills or funding is paid, and the size held and the average entry price of each side only when an
order fills. So a sample's cash is that after the last fill at or before its minute, its margin that plus the
funding paid since, and its unrealised P&L is, per side held, (opening price − entry price) × size held, negated
for a short side."""

from __future__ import annotations

import dataclasses
import decimal
from decimal import Decimal
from typing import Iterator, cast

import numpy as np
import numpy.typing as npt
import pyarrow as pa

from ..__core import Codes, Direction
from .exact_columns import floats
from .fill_book import FillRow
from .fill_columns import fill_columns
from .recording import EXACT, Recording

MINUTE_NS = 60 * 10**9
Floats = npt.NDArray[np.float64]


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


def sample_minutes(recording: Recording) -> npt.NDArray[np.int64]:
    """The run's minute (0 at `begin`) of each sample; -1 for the start-up sample, taken before the first minute."""
    nanos: npt.NDArray[np.int64] = recording.times.cast("int64").to_numpy()
    minutes: npt.NDArray[np.int64] = (nanos - nanos[0]) // MINUTE_NS
    minutes[0] = -1
    return minutes


def fill_minutes(recording: Recording) -> npt.NDArray[np.int64]:
    """The run's minute of each fill."""
    nanos: npt.NDArray[np.int64] = fill_columns(recording).time.cast(pa.int64()).to_numpy()
    start: int = recording.times.slice(0, 1).cast(pa.int64())[0].as_py()
    minutes: npt.NDArray[np.int64] = (nanos - start) // MINUTE_NS
    return minutes


def balances(recording: Recording) -> list[tuple[Decimal, Decimal, Decimal]]:
    """Exact cash, margin and the spot coins valued at their entry prices, after each fill."""
    coins: dict[Codes, Decimal] = {}
    total = Decimal(0)
    after = []
    with decimal.localcontext(EXACT):
        for row, (cash, margin) in zip(map(FillRow._make, recording.rows), recording.realised().balances):
            if row.code.is_spot():
                value = Decimal(row.held) * Decimal(row.entry)
                total += value - coins.get(row.code, Decimal(0))
                coins[row.code] = value
            after.append((cash, margin, total))
    return after


def float_balances(recording: Recording) -> tuple[Floats, Floats]:
    """The cash and margin of `balances` as float64 columns, computed column-wide: a spot fill sets the cash and
    a swap fill the margin, each kept until the next that sets it."""
    columns = fill_columns(recording)
    cash = _carried(columns.spot, columns.text["cash"], float(recording.cash))
    margin = _carried(~columns.spot, columns.text["margin"], float(recording.margin))
    return cash, margin


def _carried(sets: npt.NDArray[np.bool_], text: pa.StringArray, before: float) -> Floats:
    """Per fill, the figure of the last fill at or before it that `sets` it; `before` until the first."""
    figures = floats(text).to_numpy(zero_copy_only=False)
    last = np.maximum.accumulate(np.where(sets, np.arange(len(sets)), -1)) if len(sets) else np.zeros(0, np.intp)
    return _stepped(last, figures, before)


def float_accounts(recording: Recording) -> FloatAccounts:
    """The account of every sample as float64 columns, computed from the fills and the opening prices. Kept in
    the recording's cache: do not change them."""
    cached = recording.cache.get("accounts")
    if cached is None:
        cached = recording.cache["accounts"] = _float_accounts(recording)
    return cast(FloatAccounts, cached)


def funding_since_fills(recording: Recording, minutes: npt.NDArray[np.int64],
                        last: npt.NDArray[np.int64]) -> tuple[list[Decimal], Floats]:
    """Per sample, exactly and as float64: the funding paid at or before its minute after the last fill at or
    before it (`last`, -1 before the first), which that fill's margin does not hold yet."""
    payments = recording.funding_rows
    if not payments:
        return [Decimal(0)] * len(minutes), np.zeros(len(minutes))
    start: int = recording.times.slice(0, 1).cast(pa.int64())[0].as_py()
    paid_minutes = np.array([(nanos - start) // MINUTE_NS for nanos, *_ in payments], dtype=np.int64)
    fills_before = np.array([row[4] for row in payments], dtype=np.int64)
    with decimal.localcontext(EXACT):
        running = [Decimal(0)]
        for *_, amount, _ in payments:
            running.append(running[-1] + Decimal(amount))
        paid_by = last_at(paid_minutes, minutes) + 1  # payments up to the sample's minute
        in_fills = np.searchsorted(fills_before, last, side="right")  # payments the last fill's margin holds
        exact = [running[by] - running[held] for by, held in zip(paid_by.tolist(), in_fills.tolist())]
    return exact, np.array([float(value) for value in exact])


def _float_accounts(recording: Recording) -> FloatAccounts:
    minutes = sample_minutes(recording)
    fills = fill_minutes(recording)
    last = last_at(fills, minutes)
    after_cash, after_margin = float_balances(recording)
    cash = _stepped(last, after_cash, float(recording.cash))
    margin = _stepped(last, after_margin, float(recording.margin)) + funding_since_fills(recording, minutes, last)[1]
    pnl = np.zeros(len(minutes))
    coins = np.zeros(len(minutes))
    exposed = np.zeros(len(minutes), dtype=np.bool_)
    columns = fill_columns(recording)
    for (code, direction), indices in columns.by_side.items():
        opens = recording.prices[code].column("open").to_numpy()
        price = np.where(minutes >= 0, opens[np.maximum(minutes, 0)], 0.0)
        at = last_at(fills[indices], minutes)
        held = _stepped(at, columns.number["held"][indices], 0.0)
        entry = _stepped(at, columns.number["entry"][indices], 0.0)
        sign = 1.0 if direction == Direction.Long else -1.0
        pnl += np.where(price != 0, sign * (price - entry) * held, 0.0)
        exposed |= held != 0
        if code.is_spot():
            coins += held * entry
    equity = cash + margin + pnl
    return FloatAccounts(cash, margin, pnl, equity, equity + coins, exposed)


def exact_accounts(recording: Recording) -> Iterator[tuple[Decimal, Decimal, Decimal, Decimal, Decimal]]:
    """Per sample, exactly: equity, nav, cash, margin and unrealised P&L (one Python tuple per sample)."""
    minutes = sample_minutes(recording)
    last = last_at(fill_minutes(recording), minutes)
    after = balances(recording)
    start = (recording.cash, recording.margin, Decimal(0))
    funding = funding_since_fills(recording, minutes, last)[0]
    with decimal.localcontext(EXACT):
        for index, pnl, paid in zip(last.tolist(), recording.pnl, funding):
            cash, margin, coins = after[index] if index >= 0 else start
            margin += paid
            equity = cash + margin + pnl
            yield equity, equity + coins, cash, margin, pnl


def last_at(fills: npt.NDArray[np.int64], minutes: npt.NDArray[np.int64]) -> npt.NDArray[np.int64]:
    """For each of `minutes` (-1 or more), the index of the last of `fills` (minutes in order) at or before it;
    -1 before the first. Counting the fills of every minute once beats searching for each sample."""
    if not len(fills) or not len(minutes):
        return np.full(len(minutes), -1, dtype=np.int64)
    counts = np.cumsum(np.bincount(fills + 1, minlength=int(max(minutes.max(), fills.max())) + 2))
    found: npt.NDArray[np.int64] = counts[minutes + 1] - 1
    return found


def _stepped(index: npt.NDArray[np.int64], values: Floats, before: float) -> Floats:
    """values[index] where index >= 0, `before` where it is -1."""
    if len(values) == 0:
        return np.full(len(index), before)
    return np.where(index >= 0, values[np.maximum(index, 0)], before)

