"""What a swap's funding file covers: its first and last record and the hours without one in between, which pay
no funding."""

from __future__ import annotations

import dataclasses
import os
import pathlib

import pyarrow as pa
import pyarrow.compute as pc

from ..__core import Codes
from .clock import show
from .errors import CandleDataError
from .candle_reading import read_data_file
from .funding_files import FUNDING_SCHEMA, funding_path
from .spans import Spanned
from .table_import import instrument

HOUR_NS = 3600 * 10**9


@dataclasses.dataclass(frozen=True)
class Hole:
    """Hours without a funding record in a row: `hours` of them, the first at `first` (nanoseconds since the
    epoch)."""

    first: int
    hours: int

    def __str__(self) -> str:
        last = self.first + (self.hours - 1) * HOUR_NS
        if self.hours == 1:
            return f"1 hour at {show(self.first)}"
        return f"{self.hours} hours from {show(self.first)} to {show(last)}"


@dataclasses.dataclass(frozen=True)
class FundingRange(Spanned):
    """The records of one swap's funding file: how many, the first and last time (None when it holds none;
    nanoseconds since the epoch in `first_ns` and `last_ns`), and the hours between them without a record."""

    code: Codes
    path: pathlib.Path
    count: int
    first_ns: int | None
    last_ns: int | None
    holes: tuple[Hole, ...]

    def __str__(self) -> str:
        return self.described("funding records", self.holes, "hole", "no hour without one", " (no funding paid)")


def funding_range(code: Codes | str, workdir: str | os.PathLike[str] = ".") -> FundingRange:
    """What the funding file of the swap `code` under `workdir` covers. Raises the system's OSError when there is
    no file or it is no regular file, and CandleDataError when the engine would refuse it (damaged, columns of
    other types, empty values) or its records are not in time order once each."""
    member = instrument(code)
    path = funding_path(workdir, member)
    times = read_data_file(path, FUNDING_SCHEMA, "funding").column(0).cast(pa.int64()).combine_chunks()
    if len(times) == 0:
        return FundingRange(member, path, 0, None, None, ())
    backwards = pc.fill_null(pc.less_equal(pc.pairwise_diff(times), 0), False)
    if pc.any(backwards).as_py():
        row = pc.index(backwards, True).as_py()
        raise CandleDataError(f"{path}: record {row + 1} at {show(times[row].as_py())} is not after the record "
                              f"before it, at {show(times[row - 1].as_py())}")
    return FundingRange(member, path, len(times), times[0].as_py(), times[-1].as_py(), _holes(times))


def _holes(times: pa.Array) -> tuple[Hole, ...]:
    hours = pc.unique(pc.divide(times, HOUR_NS))  # in order, as the times are; whole hours since the epoch
    steps = pc.pairwise_diff(hours)
    after = pc.indices_nonzero(pc.fill_null(pc.greater(steps, 1), False))
    starts = pc.take(hours, pc.subtract(after, 1)).to_pylist()
    lengths = pc.subtract(pc.take(steps, after), 1).to_pylist()
    return tuple(Hole((start + 1) * HOUR_NS, hours) for start, hours in zip(starts, lengths))
