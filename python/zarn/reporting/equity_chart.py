"""An equity-curve chart of recorded samples, drawn with matplotlib when it is installed (it is optional)."""

from __future__ import annotations

import os
import pathlib
from typing import Sequence

import numpy

from ..results.recorder import Sample


def plot_equity(samples: Sequence[Sample], path: str | os.PathLike[str]) -> pathlib.Path | None:
    """Draws the equity and the nav of `samples` over time into the image file `path` (PNG for a .png name) and
    returns its path; returns None and writes nothing when matplotlib cannot be imported."""
    try:
        from matplotlib.figure import Figure
    except ImportError:
        return None
    figure = Figure(figsize=(10, 4), layout="constrained")
    axes = figure.subplots()
    # An array of the datetime objects, as matplotlib would make of a list, since its type hints name no datetimes
    times = numpy.array([sample.time for sample in samples], dtype=object)
    axes.plot(times, [float(sample.equity) for sample in samples], label="equity")
    axes.plot(times, [float(sample.nav) for sample in samples], label="nav")
    if samples:
        axes.xaxis_date(samples[0].time.tzinfo)  # the axis shows the samples' own +08:00 times, not UTC
    axes.set_ylabel("USDC")
    axes.legend()
    axes.grid(alpha=0.3)
    figure.autofmt_xdate()
    path = pathlib.Path(path)
    figure.savefig(path)
    return path
