"""A check before a run that the candle files hold what it needs: every minute from `history_size` minutes before
`begin` through `end`, for every instrument. When they do not, it says in plain words what each file covers,
which instrument falls short, and the `begin` and `end` that would fit. With funding, also that each swap's
funding file covers the run: a record at or before `begin`, and one at or after the last whole hour at or before
`end`."""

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
from .funding_files import funding_path
from .funding_ranges import HOUR_NS, FundingRange, funding_range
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
    funding: tuple[tuple[Codes, FundingRange | str], ...] = ()  # per swap, when the check covers funding
    funding_short: tuple[Codes, ...] = ()

    @property
    def ok(self) -> bool:
        return not self.short and not self.funding_short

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
        if self.funding:
            lines.append(self._funding_text())
        return "\n".join(lines)

    def _funding_text(self) -> str:
        last_hour = _last_hour(self.end_ns)
        lines = [f"The funding files {'do not cover' if self.funding_short else 'cover'} this run: it needs a "
                 f"record at or before begin {show(self.begin_ns)} and one at or after {show(last_hour)}, the last "
                 "whole hour at or before end (hours without a record between pay no funding):"]
        for code, covered in self.funding:
            line = f"  {covered}" if isinstance(covered, FundingRange) else f"  {code}: {covered}"
            if code in self.funding_short:
                line += f" -- falls short: {_funding_shortfall(covered, self.begin_ns, last_hour)}"
            lines.append(line)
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
               workdir: str | os.PathLike[str] = ".", *, funding: bool = False) -> DataCheck:
    """Checks that the candle files under `workdir` hold every minute a run of `codes` (`Codes` members, or the
    (code, taker, maker, lever) tuples given to `Backtest`) from `begin` through `end` (texts at +08:00 as
    `Backtest` takes them, or aware datetimes) with `history_size` minutes before `begin` needs; with
    `funding=True`, also that every swap's funding file covers the run as `Backtest(..., funding=True)` needs.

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
    funding_ranges = tuple(_funding_covered(code, workdir) for code, _ in ranges if code.is_swap()) if funding else ()
    funding_short = tuple(code for code, covered in funding_ranges
                          if _funding_shortfall(covered, begin_ns, _last_hour(end_ns)))
    return DataCheck(first_ns, begin_ns, end_ns, history_size, tuple(ranges), short, fits, funding_ranges,
                     funding_short)


def _funding_covered(code: Codes, workdir: str | os.PathLike[str]) -> tuple[Codes, FundingRange | str]:
    try:
        return code, funding_range(code, workdir)
    except FileNotFoundError:
        return code, f"no funding file at {funding_path(workdir, code)}"
    except (OSError, CandleDataError) as error:
        return code, str(error)


def _funding_shortfall(covered: FundingRange | str, begin_ns: int, last_hour_ns: int) -> str:
    """Why `covered` does not cover a run from `begin_ns` whose last funding hour is `last_hour_ns`, or ""."""
    return "; ".join(_uncovered_ends(covered, "records", (begin_ns, "begin"), (last_hour_ns, "the last hour")))


def _last_hour(end_ns: int) -> int:
    return end_ns // HOUR_NS * HOUR_NS


def launch(backtest: Backtest, codes: Iterable[Codes | str | Sequence[object]], *, funding: bool = False,
           progress: bool = True) -> None:
    """`backtest.launche()` after checking the candle files under the working directory for `codes` (those the
    backtest trades), and with `funding=True` (for a backtest built with `funding=True`) the swaps' funding files.
    When the data falls short, the engine's error is raised as it is, with the explanation of `DataCheck.explain`
    added as a note shown beneath it.

    A run that takes longer than a few seconds shows a progress bar on standard error (in a notebook, its
    widget), minutes done out of the run's; `progress=False` turns it off. The bar reads the clock of
    `backtest.context` from a thread of its own: the run does no extra work per minute.

    >>> from zarn import Backtest, Codes, Strategy
    >>> backtest = Backtest(Strategy, None, "2024-01-01", "2024-01-02", [(Codes.PURR, 0, 0, 1)])
    >>> launch(backtest, [Codes.PURR])  # doctest: +SKIP
    """
    check = check_data(codes, backtest.begin, backtest.end, backtest.offset, pathlib.Path.cwd(), funding=funding)
    try:
        with RunProgress(backtest, progress):
            backtest.launche()
    except RuntimeError as error:
        if not check.ok:
            error.add_note(check.explain())
        raise


def _shortfall(covered: DataRange | str, first_ns: int, end_ns: int) -> str:
    """Why `covered` lacks minutes from `first_ns` through `end_ns`, or "" when it has them all."""
    reasons = _uncovered_ends(covered, "candles", (first_ns, "the history start"), (end_ns, "end"))
    if isinstance(covered, DataRange) and covered.first_ns is not None:
        inside = [gap for gap in covered.gaps if gap.first_ns <= end_ns and gap.last_ns >= first_ns]
        if inside:
            reasons.append(f"{len(inside)} gap{'s' if len(inside) > 1 else ''} inside, the first {inside[0]}")
    return "; ".join(reasons)


def _uncovered_ends(covered: DataRange | FundingRange | str, held: str, start: tuple[int, str],
                    stop: tuple[int, str]) -> list[str]:
    """Why a file (its range, or why it could not be read) does not reach from `start` to `stop`, each a time in
    nanoseconds and what it is called; empty when it does."""
    if isinstance(covered, str):
        return ["its file is missing or unusable"]
    if covered.first_ns is None or covered.last_ns is None:
        return [f"its file holds no {held}"]
    reasons = []
    if covered.first_ns > start[0]:
        reasons.append(f"starts {_span(covered.first_ns - start[0])} after {start[1]}")
    if covered.last_ns < stop[0]:
        reasons.append(f"ends {_span(stop[0] - covered.last_ns)} before {stop[1]}")
    return reasons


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
