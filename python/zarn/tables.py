"""A recording as `pyarrow.Table`s: the account per sample, the fills, the trades and an instrument's prices.

Every table has float64 columns for analysis and keeps the exact figures beside them: a column `<name>_exact` of
`decimal128(38, s)` when every figure fits, or of the figures' exact text otherwise. Times are at +08:00 and
enumeration members are their names, dictionary-encoded, so `.to_pandas()` gives zoned timestamps and
categoricals."""

from __future__ import annotations

from decimal import Decimal
from operator import attrgetter
from typing import TYPE_CHECKING

import numpy as np
import pyarrow as pa
import pyarrow.compute as pc

from .__core import Codes
from .account_history import exact_accounts, float_accounts
from .exact_columns import exact_column, floats, names, texts
from .fill_columns import fill_columns
from .recording import ZONE, Recording, as_recording
from .trades import trades

if TYPE_CHECKING:
    from .recorder import Recorder

TIME = pa.timestamp("ns", tz=ZONE)
EXACT_EQUITY = ("equity", "nav", "cash", "margin", "pnl")


def equity_table(source: Recording | Recorder, *, exact: bool = False) -> pa.Table:
    """One row per sample: `time`, `nav` (cash + margin + spot coins at the last price + unrealised swap P&L),
    `equity` (the engine's `Context.get_equity()`, which counts spot coins by their P&L only), `cash`, `margin`,
    `pnl` (unrealised P&L of every position) and `drawdown` (nav ÷ its running peak − 1: 0 or below), in USDC as
    float64, computed in one go from the fills and prices. `exact=True` adds `nav_exact`, `equity_exact`,
    `cash_exact`, `margin_exact` and `pnl_exact`, built one row at a time (slow for long runs).

    >>> equity_table(recorder).to_pandas().set_index("time")["nav"].plot()  # doctest: +SKIP
    """
    recording = as_recording(source)
    accounts = float_accounts(recording)
    peak = np.maximum.accumulate(accounts.nav) if len(accounts.nav) else accounts.nav
    with np.errstate(divide="ignore", invalid="ignore"):
        drawdown = np.where(peak > 0, accounts.nav / peak - 1.0, 0.0)
    columns = {"time": recording.times, "nav": accounts.nav, "equity": accounts.equity, "cash": accounts.cash,
               "margin": accounts.margin, "pnl": accounts.pnl, "drawdown": drawdown}
    table = pa.table(columns)
    if exact:
        rows = list(zip(*exact_accounts(recording))) or [()] * len(EXACT_EQUITY)
        for name, values in zip(EXACT_EQUITY, rows):
            table = table.append_column(f"{name}_exact", exact_column(texts(values)))
    return table


def fills_table(source: Recording | Recorder) -> pa.Table:
    """One row per fill: `time`, `id`, `code`, `direction`, `side`, `size`, `price`, `fee`, `fee_unit` (the coin
    the fee is charged in: the coin bought for a spot buy, USDC otherwise), `pnl` (the P&L the fill realised, see
    `Fill`), `remark`, with `size_exact`, `price_exact`, `fee_exact` and `pnl_exact`.

    >>> fills_table(recorder).to_pandas().groupby("code", observed=True)["pnl"].sum()  # doctest: +SKIP
    """
    recording = as_recording(source)
    fills, column = recording.fills, fill_columns(recording)
    columns: dict[str, pa.Array] = {
        "time": column.time,
        "id": pa.array(list(map(attrgetter("id"), fills)), pa.string()),
        "code": names(column.codes),
        "direction": names(column.directions),
        "side": names(column.sides),
    }
    columns.update((name, pa.array(column.number[name])) for name in ("size", "price", "fee"))
    columns["fee_unit"] = names([fill.code.base() if fill.fee_in_coin else "USDC" for fill in fills])
    columns["pnl"] = pa.array(column.number["pnl"])
    columns["remark"] = pa.array(list(map(attrgetter("remark"), fills)), pa.string())
    columns.update((f"{name}_exact", exact_column(column.text[name])) for name in ("size", "price", "fee", "pnl"))
    return pa.table(columns)


def trades_table(source: Recording | Recorder) -> pa.Table:
    """One row per position life, per instrument and side, from flat to flat, in the order they opened:
    `code`, `direction`, `entry_time`, `exit_time` (null while open), `duration`, `max_size`, `entry_price`
    and `exit_price` (size-weighted averages of the fills that opened and reduced it), `gross_pnl` (what its
    fills realised, plus `open_pnl` for one still open), `fees` (USDC), `net_pnl` = gross − fees, `return`
    (net P&L ÷ entry notional), `open_pnl`, with `gross_pnl_exact`, `fees_exact`, `net_pnl_exact` and
    `open_pnl_exact`. The net P&L of all rows sums to the nav's change over the recording.

    >>> trades_table(recorder).to_pandas()["net_pnl"].sum()  # doctest: +SKIP
    """
    recording = as_recording(source)
    found = trades(recording)
    entry = pa.array([trade.entry_time for trade in found], TIME)
    exit_ = pa.array([trade.exit_time for trade in found], TIME)
    values: dict[str, list[Decimal | None]] = {
        "max_size": [trade.max_size for trade in found],
        "entry_price": [trade.entry_price for trade in found],
        "exit_price": [trade.exit_price for trade in found],
        "gross_pnl": [trade.gross_pnl for trade in found],
        "fees": [trade.fees for trade in found],
        "net_pnl": [trade.net_pnl for trade in found],
        "return": [trade.ret for trade in found],
        "open_pnl": [trade.open_pnl for trade in found],
    }
    figures = {name: texts(column) for name, column in values.items()}
    columns: dict[str, pa.Array] = {
        "code": names(trade.code for trade in found),
        "direction": names(trade.direction for trade in found),
        "entry_time": entry,
        "exit_time": exit_,
        "duration": pc.subtract(exit_, entry) if found else pa.array([], pa.duration("ns")),
    }
    columns.update((name, floats(text)) for name, text in figures.items())
    columns.update((f"{name}_exact", exact_column(figures[name]))
                   for name in ("gross_pnl", "fees", "net_pnl", "open_pnl"))
    return pa.table(columns)


def price_table(source: Recording | Recorder, code: Codes) -> pa.Table:
    """`time` and `open` of every minute of the run for the instrument `code`.

    >>> price_table(recorder, Codes.BTC_SWAP).to_pandas().set_index("time")["open"]  # doctest: +SKIP
    """
    recording = as_recording(source)
    if code not in recording.prices:
        known = ", ".join(str(known) for known in recording.prices) or "none"
        raise KeyError(f"no prices of {code} in the recording (instruments: {known})")
    batch = recording.prices[code]
    return pa.table({"time": batch.column("time").cast(TIME), "open": batch.column("open")})
