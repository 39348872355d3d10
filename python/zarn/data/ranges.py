"""What an instrument's candle file covers: its first and last minute and the minutes missing in between."""

from __future__ import annotations

import dataclasses
import datetime
import os
import pathlib

import pyarrow as pa
import pyarrow.compute as pc

from ..__core import Codes
from .candle_reading import read_candle_file
from .clock import MINUTE_NS, moment, show
from .errors import CandleDataError
from .files import candle_path
from .minutes import Gap, gaps_of
from .table_import import instrument


@dataclasses.dataclass(frozen=True)
class DataRange:
    """The candles of one instrument's file: how many, the first and last minute (None when the file holds no
    candle; nanoseconds since the epoch in `first_ns` and `last_ns`), and the gaps between them."""

    code: Codes
    path: pathlib.Path
    count: int
    first_ns: int | None
    last_ns: int | None
    gaps: tuple[Gap, ...]

    @property
    def first(self) -> datetime.datetime | None:
        return None if self.first_ns is None else moment(self.first_ns)

    @property
    def last(self) -> datetime.datetime | None:
        return None if self.last_ns is None else moment(self.last_ns)

    def runs(self) -> list[tuple[int, int]]:
        """The runs of consecutive minutes, as (first, last) nanoseconds, in time order."""
        if self.first_ns is None or self.last_ns is None:
            return []
        runs, start = [], self.first_ns
        for gap in self.gaps:
            runs.append((start, gap.first_ns - MINUTE_NS))
            start = gap.last_ns + MINUTE_NS
        runs.append((start, self.last_ns))
        return runs

    def __str__(self) -> str:
        if self.first_ns is None or self.last_ns is None:
            return f"{self.code}: no candles in {self.path}"
        text = f"{self.code}: {self.count} candles from {show(self.first_ns)} to {show(self.last_ns)}"
        if not self.gaps:
            return text + ", no gaps"
        shown = "; ".join(str(gap) for gap in self.gaps[:3])
        more = f"; and {len(self.gaps) - 3} more" if len(self.gaps) > 3 else ""
        return text + f", {len(self.gaps)} gap{'s' if len(self.gaps) > 1 else ''}: {shown}{more}"


def data_range(code: Codes | str, workdir: str | os.PathLike[str] = ".") -> DataRange:
    """What the candle file of `code` under `workdir` covers, read as the engine reads it.

    Raises the system's OSError when there is no file or it is no regular file, and CandleDataError when the
    engine would refuse it (damaged, columns of other types, empty values; see `read_candle_file`) or its rows are
    not in time order one minute apart at most once each (the engine refuses such a file for any run across the
    fault).

    >>> import tempfile, pyarrow as pa
    >>> from zarn import write_candles
    >>> folder = tempfile.mkdtemp()
    >>> ones = [1.0, 1.0, 1.0]
    >>> _ = write_candles("PURR", pa.table({"time": [1709251200, 1709251260, 1709251380], "open": ones,
    ...     "high": ones, "low": ones, "close": ones, "volume": ones}), folder, fill_gaps=True)
    >>> print(data_range("PURR", folder))
    PURR: 4 candles from 2024-03-01 08:00:00 +08:00 to 2024-03-01 08:03:00 +08:00, no gaps
    """
    member = instrument(code)
    path = candle_path(workdir, member)
    times = read_candle_file(path).column("time").cast(pa.int64()).combine_chunks()
    if len(times) == 0:
        return DataRange(member, path, 0, None, None, ())
    steps = pc.pairwise_diff(times)
    backwards = pc.fill_null(pc.less_equal(steps, 0), False)
    if pc.any(backwards).as_py():
        row = pc.index(backwards, True).as_py()
        raise CandleDataError(f"{path}: row {row + 1} at {show(times[row].as_py())} is not after the row before it, "
                              f"at {show(times[row - 1].as_py())}")
    return DataRange(member, path, len(times), times[0].as_py(), times[-1].as_py(), tuple(gaps_of(times)))
