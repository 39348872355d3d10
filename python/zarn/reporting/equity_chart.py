"""A static chart of recorded samples: the NAV, and below it, on an axis of its own, the engine's equity figure,
drawn with matplotlib when it is installed (it is optional)."""

from __future__ import annotations

import os
import pathlib
from typing import Sequence

import numpy

from ..results.recorder import Sample

NAV_TITLE = "NAV (USDC): cash + margin + spot coins at their last price + unrealised swap P&L"
EQUITY_TITLE = "engine equity, get_equity() (USDC): spot coins count by their P&L only"
_NAV_COLOR, _EQUITY_COLOR = "#2b83ba", "#f08c00"


def plot_equity(samples: Sequence[Sample], path: str | os.PathLike[str]) -> pathlib.Path | None:
    """Draws the NAV of `samples` over time and, in a smaller chart below it on the same time axis, the engine's
    equity figure (a spot strategy's equity counts its coins by their P&L only, far from the NAV), into the image
    file `path` (PNG for a .png name) and returns its path; returns None and writes nothing when matplotlib
    cannot be imported.

    >>> plot_equity(recorder.samples, "equity.png")  # doctest: +SKIP
    PosixPath('equity.png')
    """
    try:
        from matplotlib.figure import Figure
    except ImportError:
        return None
    figure = Figure(figsize=(10, 5.5), layout="constrained")
    nav_axes, equity_axes = figure.subplots(2, 1, sharex=True, height_ratios=(2, 1))
    # An array of the datetime objects, as matplotlib would make of a list, since its type hints name no datetimes
    times = numpy.array([sample.time for sample in samples], dtype=object)
    for axes, values, title, color in ((nav_axes, [sample.nav for sample in samples], NAV_TITLE, _NAV_COLOR),
                                       (equity_axes, [sample.equity for sample in samples], EQUITY_TITLE,
                                        _EQUITY_COLOR)):
        axes.plot(times, [float(value) for value in values], color=color)
        axes.set_title(title, fontsize="medium", loc="left")
        axes.grid(alpha=0.3)
    if samples:
        equity_axes.xaxis_date(samples[0].time.tzinfo)  # the axis shows the samples' own +08:00 times, not UTC
    equity_axes.set_xlabel("time (+08:00)")
    figure.autofmt_xdate()
    path = pathlib.Path(path)
    figure.savefig(path)
    return path
