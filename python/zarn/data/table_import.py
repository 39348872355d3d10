"""The one road from tables of candles, whatever their origin (CSV files, DataFrames, Arrow tables), to an
instrument's candle file: columns found, times read, rows checked and made one-minute candles, the file written
atomically. Nothing is written unless every check passes."""

from __future__ import annotations

import dataclasses
import datetime
import difflib
import os
import pathlib
from typing import Sequence

import pyarrow as pa
import pyarrow.compute as pc

from ..__core import Codes
from .clock import moment, nanos, show
from .columns import role_positions
from .errors import CandleDataError
from .files import candle_path, write_candle_file
from .minutes import PRICES, RAW_SCHEMA, MinuteReport, minute_candles, minutes_text
from .times import UNIT_NAMES, time_nanos


@dataclasses.dataclass(frozen=True)
class Written:
    """A data file written from sources: where, for which instrument, its rows' count and first and last time, and
    how each source's times were read."""

    path: pathlib.Path
    code: Codes
    count: int
    first: datetime.datetime
    last: datetime.datetime
    sources: tuple[tuple[str, int, str], ...]  # (label, rows, how its times were read) per source

    def read_lines(self) -> list[str]:
        """What was read, a line per source."""
        return [f"read {label}: {rows} rows, times as {how}" for label, rows, how in self.sources]

    def wrote_line(self, what: str) -> str:
        return f"wrote {self.path}: {self.count} {what} from {_shown(self.first)} to {_shown(self.last)}"


@dataclasses.dataclass(frozen=True)
class Imported(Written):
    """A written candle file: `Written`, and what was aggregated or filled on the way."""

    report: MinuteReport

    def summary(self) -> str:
        """The lines that tell the user what was read and written."""
        lines = self.read_lines()
        if self.report.dropped:
            lines.append(f"dropped {self.report.dropped} impossible candle{'s' if self.report.dropped > 1 else ''} "
                         f"(repair), the first: {self.report.first_dropped}")
        if self.report.aggregated:
            lines.append(f"aggregated {self.report.rows} rows finer than a minute into {self.count} one-minute "
                         "candles")
        longest = self.report.longest_fill
        if longest is not None:
            gaps = len(self.report.filled)
            lines.append(f"filled {minutes_text(self.report.filled_minutes)} missing in {gaps} "
                         f"gap{'s' if gaps > 1 else ''} with flat candles at the close before, volume 0; the "
                         f"longest: {longest}")
        lines.append(self.wrote_line("candles"))
        return "\n".join(lines)


def instrument(code: Codes | str) -> Codes:
    """The `Codes` member `code` or the member of that name. An unknown name is refused with the members whose
    names resemble it, and where to find them all."""
    name = str(code)
    members = Codes.members()
    for member in members:
        if str(member) == name:
            return member
    resembling = _resembling(name, [str(member) for member in members])
    guess = f", perhaps {_either(resembling)}" if resembling else ""
    spots = sum(1 for member in members if member.is_spot())
    raise CandleDataError(
        f"unknown instrument '{name}'{guess} (give a member name of Codes, such as BTC_SWAP or PURR: the {spots} "
        f"spot pairs are named by their coin, the {len(members) - spots} swaps by their coin and _SWAP; "
        "zarn.Codes.members() lists them all)")


def _either(names: list[str]) -> str:
    """"A", "A or B", "A, B or C"."""
    return " or ".join(filter(None, [", ".join(names[:-1]), names[-1]]))


def _resembling(name: str, names: list[str]) -> list[str]:
    """The instrument names whose coin is, or nearly is, the coin of `name` in any case: both the spot pair and
    the swap where there are both, the closest coins first, three coins at most."""
    by_coin: dict[str, list[str]] = {}
    for known in names:
        by_coin.setdefault(known.removesuffix("_SWAP"), []).append(known)
    coin = name.upper().removesuffix("_SWAP")
    return [known for close in difflib.get_close_matches(coin, list(by_coin), n=3, cutoff=0.75)
            for known in by_coin[close]]


def import_tables(code: Codes | str, sources: Sequence[tuple[str, pa.Table]], workdir: str | os.PathLike[str],
                  columns: Sequence[str] | None = None, unit: str | None = None, tz: str | None = None,
                  fill_gaps: bool = False, repair: bool = False) -> Imported:
    """Writes the candles of the tables in `sources` (pairs of a label naming the table in messages and the
    table) as the candle file of `code` under `workdir`, and returns what was written. The tables may overlap and
    come in any order. See `csv_import` for `columns`, `unit`, `tz`, `fill_gaps` and `repair`."""
    member = instrument(code)
    raws, described, guessed = [], [], []
    for index, (label, table) in enumerate(sources):
        try:
            raw, how, guess = _raw_rows(table, index, columns, unit, tz)
        except CandleDataError as error:
            raise CandleDataError(f"{label}: {error}") from None
        raws.append(raw)
        described.append((label, table.num_rows, how))
        guessed.append(guess)
    labels = [label for label, _ in sources]
    whole = labels[0] if len(labels) == 1 else f"the {len(labels)} files"
    candles, report = minute_candles(pa.concat_tables(raws), labels, whole, fill_gaps, repair,
                                     next((unit for unit in guessed if unit is not None), None))
    path = write_candle_file(candle_path(workdir, member), candles)
    times = candles["time"]
    return Imported(path, member, candles.num_rows, moment(times[0].value), moment(times[-1].value),
                    tuple(described), report)


def _raw_rows(table: pa.Table, source: int, columns: Sequence[str] | None, unit: str | None,
              tz: str | None) -> tuple[pa.Table, str, str | None]:
    """The rows of `table` in the shape `minute_candles` takes, how their times were read, and the unit of epoch
    counts when it was chosen by their magnitude."""
    at = role_positions(table.column_names, columns)
    nanos, how = time_nanos(table.column(at["time"]), unit, tz)
    guess = next((key for key, name in UNIT_NAMES.items() if how == f"epoch {name} (by magnitude)"), None)
    values = [_floats(table, at[name], name) for name in PRICES]
    rows = table.num_rows
    origin = [pa.repeat(pa.scalar(source, pa.int32()), rows), pc.cumulative_sum(pa.repeat(1, rows))]
    return pa.table([nanos, *values, *origin], schema=RAW_SCHEMA), how, guess


def _floats(table: pa.Table, position: int, role: str) -> pa.ChunkedArray:
    column = table.column(position)
    try:
        return column.cast(pa.float64())
    except (pa.ArrowInvalid, pa.ArrowNotImplementedError) as error:
        raise CandleDataError(f"the {role} column '{table.column_names[position]}' is not numbers: {error}") from None


def _shown(when: datetime.datetime) -> str:
    return show(nanos(when))
