"""A static chart of recorded samples: the NAV, with the engine's equity figure beside it on an axis of its own,
drawn with matplotlib when it is installed (it is optional)."""

from __future__ import annotations

import os
import pathlib
from typing import Sequence

import numpy

from ..results.recorder import Sample

NAV_LABEL = "NAV (USDC)"
EQUITY_LABEL = "engine equity, get_equity() (USDC; spot coins by their P&L only)"
_NAV_COLOR, _EQUITY_COLOR = "#2b83ba", "#f08c00"


def plot_equity(samples: Sequence[Sample], path: str | os.PathLike[str]) -> pathlib.Path | None:
    """Draws the NAV of `samples` over time, and the engine's equity figure on a right-hand axis of its own (a
    spot strategy's equity counts its coins by their P&L only and would drag the NAV's axis far from it), into
    the image file `path` (PNG for a .png name) and returns its path; returns None and writes nothing when
    matplotlib cannot be imported.

    >>> plot_equity(recorder.samples, "equity.png")  # doctest: +SKIP
    PosixPath('equity.png')
    """
    try:
        from matplotlib.figure import Figure
    except ImportError:
        return None
    figure = Figure(figsize=(10, 4), layout="constrained")
    nav_axes = figure.subplots()
    equity_axes = nav_axes.twinx()
    # An array of the datetime objects, as matplotlib would make of a list, since its type hints name no datetimes
    times = numpy.array([sample.time for sample in samples], dtype=object)
    nav_line, = nav_axes.plot(times, [float(sample.nav) for sample in samples], color=_NAV_COLOR, label=NAV_LABEL)
    equity_line, = equity_axes.plot(times, [float(sample.equity) for sample in samples], color=_EQUITY_COLOR,
                                    linestyle="--", linewidth=1, label=EQUITY_LABEL)
    if samples:
        nav_axes.xaxis_date(samples[0].time.tzinfo)  # the axis shows the samples' own +08:00 times, not UTC
    nav_axes.set_ylabel(NAV_LABEL, color=_NAV_COLOR)
    equity_axes.set_ylabel("engine equity (USDC)", color=_EQUITY_COLOR)
    nav_axes.set_zorder(equity_axes.get_zorder() + 1)  # the NAV in front
    nav_axes.patch.set_visible(False)
    nav_axes.legend(handles=[nav_line, equity_line], loc="best", fontsize="small")
    nav_axes.grid(alpha=0.3)
    nav_axes.set_title("NAV and the engine's equity figure (+08:00)")
    figure.autofmt_xdate()
    path = pathlib.Path(path)
    figure.savefig(path)
    return path
