"""The one road from tables of funding records, whatever their origin (CSV exports, DataFrames, Arrow tables), to a
swap's funding file: columns found, times read and floored to their minute, records checked, the file written
atomically. Nothing is written unless every check passes.

Funding files may have holes: an hour without a record, inside the range the file covers, pays no funding, as the
exchange paid none then. What is refused is what would make a payment wrong: two records in one minute (after the
flooring of times off the minute, as exports with millisecond jitter carry), and rates that are empty or not
finite."""

from __future__ import annotations

import dataclasses
import os
from typing import Sequence

import pyarrow as pa
import pyarrow.compute as pc

from ..__core import Codes
from .clock import moment, show
from .columns import FUNDING_NAMES, role_positions
from .errors import CandleDataError
from .funding_files import funding_path, funding_table, write_funding_file
from .minutes import minute_floor, previous_values, refuse_non_finite
from .table_import import Written, instrument
from .times import time_nanos


@dataclasses.dataclass(frozen=True)
class FundingImported(Written):
    """A written funding file: `Written`, and how many times were floored to their minute."""

    floored: int

    def summary(self) -> str:
        """The lines that tell the user what was read and written."""
        lines = self.read_lines()
        if self.floored:
            lines.append(f"floored {self.floored} time{'s' if self.floored > 1 else ''} off the minute to the "
                         "minute")
        lines.append(self.wrote_line("funding records"))
        return "\n".join(lines)


def import_funding_tables(code: Codes | str, sources: Sequence[tuple[str, pa.Table]],
                          workdir: str | os.PathLike[str], columns: Sequence[str] | None = None,
                          unit: str | None = None, tz: str | None = None) -> FundingImported:
    """Writes the funding records of the tables in `sources` (pairs of a label naming the table in messages and the
    table) as the funding file of the swap `code` under `workdir`, and returns what was written. The tables may
    overlap (a record given twice, at the same time with the same rate, is kept once) and come in any order.
    `columns` names the columns in order (time, rate; "-" skips one), `unit` and `tz` read the times as the candle
    import does."""
    member = instrument(code)
    if not member.is_swap():
        raise CandleDataError(f"{member} is a spot pair: only swaps pay funding")
    parts, described = [], []
    for index, (label, table) in enumerate(sources):
        try:
            at = role_positions(table.column_names, columns, FUNDING_NAMES)
            times, how = time_nanos(table.column(at["time"]), unit, tz)
            rates = _rates(table, at["rate"])
        except CandleDataError as error:
            raise CandleDataError(f"{label}: {error}") from None
        rows = table.num_rows
        parts.append(pa.table({"time": times, "rate": rates, "source": pa.repeat(pa.scalar(index, pa.int32()), rows),
                               "row": pc.cumulative_sum(pa.repeat(1, rows))}))
        described.append((label, rows, how))
    labels = [label for label, _ in sources]
    records, floored = _records(pa.concat_tables(parts), labels)
    path = write_funding_file(funding_path(workdir, member), funding_table(records["time"], records["rate"]))
    times = records["time"]
    return FundingImported(path, member, records.num_rows, moment(times[0].as_py()), moment(times[-1].as_py()),
                           tuple(described), floored)


def _rates(table: pa.Table, position: int) -> pa.ChunkedArray:
    column = table.column(position)
    try:
        return column.cast(pa.float64())
    except (pa.ArrowInvalid, pa.ArrowNotImplementedError) as error:
        raise CandleDataError(f"the rate column '{table.column_names[position]}' is not numbers: {error}") from None


def _records(raw: pa.Table, labels: Sequence[str]) -> tuple[pa.Table, int]:
    """The records of `raw` floored to their minute, in time order, one a minute, and how many were floored."""
    if raw.num_rows == 0:
        raise CandleDataError(f"{_whole(labels)}: no funding records")
    refuse_non_finite(raw, "rate", labels)
    minutes = minute_floor(raw["time"])
    floored = pc.sum(pc.not_equal(minutes, raw["time"].combine_chunks())).as_py() or 0
    raw = raw.append_column("minute", minutes)
    raw = raw.take(pc.sort_indices(raw, [("minute", "ascending"), ("time", "ascending")]))
    same_minute = pc.fill_null(pc.equal(pc.pairwise_diff(raw["minute"].combine_chunks()), 0), False)
    previous_time, previous_rate = previous_values(raw["time"]), previous_values(raw["rate"])
    repeated = pc.and_(same_minute, pc.and_(pc.fill_null(pc.equal(raw["time"], previous_time), False),
                                            pc.fill_null(pc.equal(raw["rate"], previous_rate), False)))
    clash = pc.and_(same_minute, pc.invert(repeated))
    if pc.any(clash).as_py():
        at = pc.index(clash, True).as_py()
        raise CandleDataError(
            f"{_where(raw, labels, at - 1)} and {_where(raw, labels, at)} both fall in the minute "
            f"{show(raw['minute'][at].as_py())} (times {show(raw['time'][at - 1].as_py())} and "
            f"{show(raw['time'][at].as_py())}, rates {raw['rate'][at - 1].as_py()} and {raw['rate'][at].as_py()}): "
            "a funding time takes one record")
    kept = raw.filter(pc.invert(repeated))
    return pa.table({"time": kept["minute"], "rate": kept["rate"]}), int(floored)


def _where(raw: pa.Table, labels: Sequence[str], at: int) -> str:
    return f"{labels[raw['source'][at].as_py()]} row {raw['row'][at].as_py()}"


def _whole(labels: Sequence[str]) -> str:
    return labels[0] if len(labels) == 1 else f"the {len(labels)} files"
