"""The out-of-sample record of a walk-forward analysis: the test runs' nav curves chained into one, each window
starting where the one before ended, and the statistics of that curve."""

from __future__ import annotations

from collections.abc import Sequence
from typing import Any

import numpy as np
import pyarrow as pa

from ..results.recording import Recording
from ..results.sheet import stats
from ..results.sheet_figures import PERIODS, nav_figures
from ..results.sheet_mapping import Stats
from ..results.tables import equity_table


def stitched_equity(recordings: Sequence[tuple[int, Recording]]) -> pa.Table:
    """One row per sample of every test run, in order: `window`, `time`, the run's own `nav` and
    `stitched_nav`, its returns compounded from the first window's starting nav (float64, USDC)."""
    parts = []
    level = None
    for window, recording in recordings:
        table = equity_table(recording).select(["time", "nav"])
        nav = table.column("nav").to_numpy()
        level = nav[0] if level is None else level
        scaled = nav * (level / nav[0]) if nav[0] > 0 else np.full(len(nav), np.nan)
        level = scaled[-1]
        parts.append(pa.table({"window": pa.array(np.full(len(nav), window), pa.int64()),
                               "time": table.column("time"), "nav": nav, "stitched_nav": scaled}))
    return pa.concat_tables(parts)


def stitched_sheet(equity: pa.Table, recordings: Sequence[tuple[int, Recording]]) -> Stats:
    """The statistics of the stitched curve (return, risk and drawdowns, as on a run's sheet), with the number
    of windows and the trades and fees of every test run added up."""
    times = equity.column("time")
    nanos = times.cast(pa.timestamp("ns", tz=times.type.tz)).cast(pa.int64()).to_numpy()
    values: dict[str, Any] = {"start": times[0].as_py(), "end": times[-1].as_py(), "windows": len(recordings)}
    values["duration"] = values["end"] - values["start"]
    values.update(nav_figures(equity.column("stitched_nav").to_numpy(), nanos,
                              PERIODS[str(recordings[0][1].every)]))
    sheets = [stats(recording) for _, recording in recordings]
    values["trades"] = sum(sheet["trades"] for sheet in sheets)
    values["fees"] = sum(sheet["fees"] for sheet in sheets)
    return Stats(values)
