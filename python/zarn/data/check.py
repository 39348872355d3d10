"""A check before a run that the candle files hold what it needs: every minute from `history_size` minutes before
`begin` through `end`, for every instrument. When they do not, it says in plain words what each file covers,
which instrument falls short, and the `begin` and `end` that would fit."""

from __future__ import annotations

import dataclasses
import datetime
import os
import pathlib
from typing import Iterable, Sequence

from ..__core import Backtest, Codes
from .clock import MINUTE_NS, nanos, parse_time, show
from .errors import CandleDataError
from .files import candle_path
from .progress import RunProgress
from .ranges import DataRange, data_range
from .table_import import instrument

SHOWN_FITS = 3


@dataclasses.dataclass(frozen=True)
class DataCheck:
    """The result of `check_data`: the run's needs, what each instrument's file covers (its `DataRange`, or why
    it could not be read), the instruments that fall short, and the (begin, end) windows that would fit, as
    nanoseconds of the earliest begin and the latest end of each."""

    first_ns: int
    begin_ns: int
    end_ns: int
    history_size: int
    ranges: tuple[tuple[Codes, DataRange | str], ...]
    short: tuple[Codes, ...]
    fits: tuple[tuple[int, int], ...]

    @property
    def ok(self) -> bool:
        return not self.short

    def explain(self) -> str:
        """What the run needs, what each instrument has, and what would fit, in plain words."""
        lines = [f"The candle data does not cover this run. It needs every minute from {show(self.first_ns)} "
                 f"(history_size {self.history_size} before begin {show(self.begin_ns)}) through end "
                 f"{show(self.end_ns)}:" if self.short else
                 f"The candle data covers this run: every minute from {show(self.first_ns)} through "
                 f"{show(self.end_ns)}:"]
        for code, covered in self.ranges:
            line = f"  {covered}" if isinstance(covered, DataRange) else f"  {code}: {covered}"
            if code in self.short:
                line += f" -- falls short: {_shortfall(covered, self.first_ns, self.end_ns)}"
            lines.append(line)
        if self.short:
            lines.append(self._fits_text())
        return "\n".join(lines)

    def _fits_text(self) -> str:
        if not all(isinstance(covered, DataRange) for _, covered in self.ranges):
            return "No begin and end fit until every instrument has a readable candle file."
        if not self.fits:
            return (f"No begin and end fit history_size {self.history_size} on all of these instruments: they "
                    f"share no {self.history_size + 1} consecutive minutes.")
        windows = [f"begin from {show(begin)} with end up to {show(end)}" for begin, end in self.fits[:SHOWN_FITS]]
        more = f" (and {len(self.fits) - SHOWN_FITS} shorter stretches)" if len(self.fits) > SHOWN_FITS else ""
        return f"With history_size {self.history_size}, a run fits with " + "; or ".join(windows) + more + "."


def check_data(codes: Iterable[Codes | str | Sequence[object]], begin: str | datetime.datetime,
               end: str | datetime.datetime, history_size: int = 5000,
               workdir: str | os.PathLike[str] = ".") -> DataCheck:
    """Checks that the candle files under `workdir` hold every minute a run of `codes` (`Codes` members, or the
    (code, taker, maker, lever) tuples given to `Backtest`) from `begin` through `end` (texts at +08:00 as
    `Backtest` takes them, or aware datetimes) with `history_size` minutes before `begin` needs.

    >>> import tempfile
    >>> from zarn.data.sample import write_sample_data
    >>> folder = tempfile.mkdtemp()
    >>> _ = write_sample_data(folder, ["PURR"], "2024-01-01 00:00", "2024-01-01 01:00", history=10)
    >>> check = check_data(["PURR"], "2024-01-01 00:00", "2024-01-01 02:00", history_size=10, workdir=folder)
    >>> print(check.explain().splitlines()[-1])
    With history_size 10, a run fits with begin from 2024-01-01 00:00:00 +08:00 with end up to 2024-01-01 01:00:00 +08:00.
    """
    begin_ns, end_ns = _nanos(begin), _nanos(end)
    first_ns = begin_ns - history_size * MINUTE_NS
    ranges: list[tuple[Codes, DataRange | str]] = []
    for code in dict.fromkeys(_code(item) for item in codes):
        try:
            ranges.append((code, data_range(code, workdir)))
        except FileNotFoundError:
            ranges.append((code, f"no candle file at {candle_path(workdir, code)}"))
        except (OSError, CandleDataError) as error:
            ranges.append((code, str(error)))
    short = tuple(code for code, covered in ranges if _shortfall(covered, first_ns, end_ns))
    shared = _shared_runs([covered.runs() if isinstance(covered, DataRange) else [] for _, covered in ranges])
    fits = tuple(sorted(((start + history_size * MINUTE_NS, stop) for start, stop in shared
                         if start + history_size * MINUTE_NS <= stop), key=lambda fit: fit[0] - fit[1]))
    return DataCheck(first_ns, begin_ns, end_ns, history_size, tuple(ranges), short, fits)


def launch(backtest: Backtest, codes: Iterable[Codes | str | Sequence[object]], *, progress: bool = True) -> None:
    """`backtest.launche()` after checking the candle files under the working directory for `codes` (those the
    backtest trades). When the data falls short, the engine's error is raised as it is, with the explanation of
    `DataCheck.explain` added as a note shown beneath it.

    A run that takes longer than a few seconds shows a progress bar on standard error (in a notebook, its
    widget), minutes done out of the run's; `progress=False` turns it off. The bar reads the clock of the
    `Context` the strategy keeps, from a thread of its own: the run does no extra work per minute.

    >>> from zarn import Backtest, Codes, Strategy
    >>> backtest = Backtest(Strategy, None, "2024-01-01", "2024-01-02", [(Codes.PURR, 0, 0, 1)])
    >>> launch(backtest, [Codes.PURR])  # doctest: +SKIP
    """
    check = check_data(codes, backtest.begin, backtest.end, backtest.offset, pathlib.Path.cwd())
    try:
        with RunProgress(backtest, progress):
            backtest.launche()
    except RuntimeError as error:
        if not check.ok:
            error.add_note(check.explain())
        raise


def _shortfall(covered: DataRange | str, first_ns: int, end_ns: int) -> str:
    """Why `covered` lacks minutes from `first_ns` through `end_ns`, or "" when it has them all."""
    if isinstance(covered, str):
        return "its file is missing or unusable"
    if covered.first_ns is None or covered.last_ns is None:
        return "its file holds no candles"
    reasons = []
    if covered.first_ns > first_ns:
        reasons.append(f"starts {_span(covered.first_ns - first_ns)} after the history start")
    if covered.last_ns < end_ns:
        reasons.append(f"ends {_span(end_ns - covered.last_ns)} before end")
    inside = [gap for gap in covered.gaps
              if gap.first_ns <= end_ns and gap.last_ns >= first_ns]
    if inside:
        reasons.append(f"{len(inside)} gap{'s' if len(inside) > 1 else ''} inside, the first {inside[0]}")
    return "; ".join(reasons)


def _shared_runs(runs_per_code: list[list[tuple[int, int]]]) -> list[tuple[int, int]]:
    """The runs of minutes that every instrument has."""
    if not runs_per_code:
        return []
    shared = runs_per_code[0]
    for runs in runs_per_code[1:]:
        shared = [(max(a, c), min(b, d)) for a, b in shared for c, d in runs if max(a, c) <= min(b, d)]
    return shared


def _span(ns: int) -> str:
    minutes = ns // MINUTE_NS
    days, rest = divmod(minutes, 1440)
    hours, minutes = divmod(rest, 60)
    parts = [f"{days} day{'s' if days != 1 else ''}"] if days else []
    parts += [f"{hours} h"] if hours else []
    parts += [f"{minutes} min"] if minutes or not parts else []
    return " ".join(parts)


def _nanos(when: str | datetime.datetime) -> int:
    return nanos(when) if isinstance(when, datetime.datetime) else parse_time(when)


def _code(item: Codes | str | Sequence[object]) -> Codes:
    code = item if isinstance(item, (Codes, str)) else item[0]
    return instrument(code if isinstance(code, Codes) else str(code))
