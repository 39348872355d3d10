"""The report's list of trades: one row per position life, sortable by any column, figures written as the rest
of the report writes them."""

from __future__ import annotations

from typing import Callable

import numpy as np
import numpy.typing as npt
import pyarrow as pa
import pyarrow.compute as pc
from bokeh.models import ColumnDataSource
from bokeh.models.widgets.tables import (CellFormatter, DataTable, DateFormatter, NumberFormatter, StringFormatter,
                                        TableColumn)

from ..results import formats
from .clock import OFFSET_MS
from .marks import FIGURE

# Rows shown at once; the table scrolls through the rest.
SHOWN_ROWS = 15
_ROW_PX = 25

# Each formatter by kind; Bokeh models belong to one page, so each table makes its own.
_FORMATTERS: dict[str, Callable[[], CellFormatter]] = {
    "count": lambda: NumberFormatter(format="0", text_align="right"),
    "text": StringFormatter,
    "time": lambda: DateFormatter(format="%Y-%m-%d %H:%M", nan_format="open"),
    "money": lambda: NumberFormatter(format="0,0.00", nan_format="", text_align="right"),
    "fee": lambda: NumberFormatter(format="0,0.0000", text_align="right"),
    "figure": lambda: NumberFormatter(format=FIGURE, nan_format="", text_align="right"),
    "percent": lambda: NumberFormatter(format="0,0.00%", nan_format="n/a", text_align="right"),
}

# (column of the page's table, its title, the kind of its figures, its width in pixels), in the order shown.
COLUMNS = (
    ("number", "#", "count", 40), ("code", "instrument", "text", 90), ("direction", "side", "text", 60),
    ("entry_time", "entry", "time", 130), ("exit_time", "exit", "time", 130), ("duration", "duration", "text", 120),
    ("max_size", "max size", "figure", 100), ("entry_price", "entry price", "figure", 100),
    ("exit_price", "exit price", "figure", 100), ("net_pnl", "net P&L (USDC)", "money", 110),
    ("return", "return", "percent", 80), ("fees", "fees (USDC)", "fee", 90),
    ("open_pnl", "open P&L (USDC)", "money", 110),
)


def trade_list(trades: pa.Table) -> DataTable:
    """A table of `trades` (a `trades_table`), in the order they opened; a trade still open shows "open" as its
    exit time."""
    durations = trades["duration"].to_pylist()
    data = {
        "number": np.arange(1, trades.num_rows + 1),
        **{name: pc.cast(trades[name], pa.string()).to_pylist() for name in ("code", "direction")},
        **{name: _times(trades[name]) for name in ("entry_time", "exit_time")},
        "duration": [formats.duration(value) if value is not None else "open" for value in durations],
        **{name: pc.fill_null(trades[name], np.nan).to_numpy(zero_copy_only=False)
           for name in ("max_size", "entry_price", "exit_price", "net_pnl", "return", "fees", "open_pnl")},
    }
    columns = [TableColumn(field=field, title=title, formatter=_FORMATTERS[kind](), width=width)
               for field, title, kind, width in COLUMNS]
    return DataTable(source=ColumnDataSource(data), columns=columns, index_position=None, sortable=True,
                     height=_ROW_PX * (min(trades.num_rows, SHOWN_ROWS) + 1) + 2, sizing_mode="stretch_width",
                     name="trades")


def _times(column: pa.ChunkedArray) -> npt.NDArray[np.float64]:
    """The +08:00 wall clock in milliseconds as floats, NaN where there is no time (a trade still open)."""
    milliseconds = pc.cast(column, pa.timestamp("ms", tz="+08:00")).cast(pa.int64())
    shifted = pc.add(milliseconds, OFFSET_MS).cast(pa.float64())
    filled: npt.NDArray[np.float64] = pc.fill_null(shifted, np.nan).to_numpy(zero_copy_only=False)
    return filled
