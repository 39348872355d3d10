"""A recording as `pyarrow.Table`s: the account per sample, the fills, the trades and an instrument's prices.

Every table has float64 columns for analysis and keeps the exact figures beside them: a column `<name>_exact` of
`decimal128(38, s)` when every figure fits, or of the figures' exact text otherwise. Times are at +08:00 and
enumeration members are their names, dictionary-encoded, so `.to_pandas()` gives zoned timestamps and
categoricals."""

from __future__ import annotations

import numpy as np
import pyarrow as pa
import pyarrow.compute as pc

from ..__core import Codes
from .accounts import exact_accounts, float_accounts
from .exact_columns import dictionary, exact_column, names
from .exact_ints import exact_array
from .exact_ints import floats as int_floats
from .fill_columns import TIME, fill_columns
from .ledger import ledger
from .recorded import NO_SAMPLES
from .recorder import Recorder
from .recording import Recording, as_recording
from .trade_columns import trade_columns

EXACT_EQUITY = ("equity", "nav", "cash", "margin", "pnl")
# The engine's figures of a fill that the fills table shows, each as float64 and as `<name>_exact`.
SHOWN_FIGURES = ("size", "price", "fee")


def equity_table(source: Recording | Recorder, *, exact: bool = False) -> pa.Table:
    """One row per sample: `time`, `nav` (cash + margin + spot coins at the last price + unrealised swap P&L),
    `equity` (the engine's `Context.get_equity()`, which counts spot coins by their P&L only), `cash`, `margin`,
    `pnl` (unrealised P&L of every position) and `drawdown` (nav ÷ its running peak − 1: 0 or below), in USDC as
    float64, computed in one go from the fills and prices. `exact=True` adds `equity_exact`, `nav_exact`,
    `cash_exact`, `margin_exact` and `pnl_exact`, exact to the last digit of the recorded figures (the nav values
    each holding at the engine's own last price). Raises ValueError for a recording without samples.

    >>> equity_table(recorder).to_pandas().set_index("time")["nav"].plot()  # doctest: +SKIP
    """
    recording = as_recording(source)
    if not len(recording):
        raise ValueError(NO_SAMPLES)
    accounts = float_accounts(recording)
    peak = np.maximum.accumulate(accounts.nav) if len(accounts.nav) else accounts.nav
    with np.errstate(divide="ignore", invalid="ignore"):
        drawdown = np.where(peak > 0, accounts.nav / peak - 1.0, 0.0)
    columns = {"time": recording.times, "nav": accounts.nav, "equity": accounts.equity, "cash": accounts.cash,
               "margin": accounts.margin, "pnl": accounts.pnl, "drawdown": drawdown}
    table = pa.table(columns)
    if exact:
        figures = exact_accounts(recording)
        for name in EXACT_EQUITY:
            table = table.append_column(f"{name}_exact", exact_array(getattr(figures, name), figures.scale))
    return table


def fills_table(source: Recording | Recorder) -> pa.Table:
    """One row per fill: `time`, `id`, `code`, `direction`, `side`, `kind` (the order's: "limit", "market" or
    "stop"), `size`, `price`, `fee`, `fee_unit` (the coin the fee is charged in: the coin bought for a spot buy,
    USDC otherwise), `pnl` (the P&L the fill realised, see `Fill`), `remark`, `liquidation`, with `size_exact`, `price_exact`,
    `fee_exact` and `pnl_exact`.

    >>> fills_table(recorder).to_pandas().groupby("code", observed=True)["pnl"].sum()  # doctest: +SKIP
    """
    recording = as_recording(source)
    column, book = fill_columns(recording), ledger(recording)
    columns: dict[str, pa.Array] = {
        "time": column.time,
        "id": pa.array(column.ids, pa.string()),
        "code": names(column.codes),
        "direction": names(column.directions),
        "side": names(column.sides),
        "kind": names(column.kinds),
    }
    columns.update((name, pa.array(column.number[name])) for name in SHOWN_FIGURES)
    # The fee of a spot buy is in the coin bought, every other in USDC: per fill, its coin's place among the
    # instruments' coins, or the place after them.
    code_of, codes = dictionary(column.codes)
    units = np.array([code.base() for code in codes] + ["USDC"], dtype=object)
    columns["fee_unit"] = names(units[np.where(column.spot & column.buy, code_of, len(codes))].tolist())
    columns["pnl"] = pa.array(int_floats(book.pnl, book.scale))
    columns["remark"] = pa.array(column.remarks, pa.string())
    columns["liquidation"] = pa.array(column.liquidation, pa.bool_())
    columns.update((f"{name}_exact", exact_column(column.text[name], column.exact[name])) for name in SHOWN_FIGURES)
    columns["pnl_exact"] = exact_array(book.pnl, book.scale)
    return pa.table(columns)


def trades_table(source: Recording | Recorder) -> pa.Table:
    """One row per position life, per instrument and side, from flat to flat, in the order they opened:
    `code`, `direction`, `entry_time`, `exit_time` (null while open), `duration`, `entry_kind` and `exit_kind`
    (the kinds of the orders of the fills that opened and closed it, "limit", "market" or "stop"; the exit's null
    while open), `max_size`, `entry_price`
    and `exit_price` (size-weighted averages of the fills that opened and reduced it), `gross_pnl` (what its
    fills realised, plus `open_pnl` for one still open), `fees` (USDC), `net_pnl` = gross − fees, `return`
    (net P&L ÷ entry notional), `open_pnl`, with `gross_pnl_exact`, `fees_exact`, `net_pnl_exact` and
    `open_pnl_exact`. The net P&L of all rows sums to the nav's change over the recording.

    >>> trades_table(recorder).to_pandas()["net_pnl"].sum()  # doctest: +SKIP
    """
    found = trade_columns(as_recording(source))
    columns: dict[str, pa.Array] = {
        "code": names(found.codes),
        "direction": names(found.directions),
        "entry_time": found.entry,
        "exit_time": found.exit,
        "duration": pc.subtract(found.exit, found.entry) if found.codes else pa.array([], pa.duration("ns")),
        "entry_kind": names(found.entry_kinds),
        "exit_kind": names(found.exit_kinds),
    }
    columns.update((name, pa.array(values, mask=np.isnan(values) if name == "exit_price" else None))
                   for name, values in found.number.items())
    columns.update((f"{name}_exact", values) for name, values in found.exact().items())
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
