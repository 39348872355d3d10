"""What an instrument's candle file covers: its first and last minute and the minutes missing in between."""

from __future__ import annotations

import dataclasses
import os
import pathlib
from typing import Literal, overload

import pyarrow as pa
import pyarrow.compute as pc

from ..__core import Codes
from .candle_reading import read_candle_file
from .clock import MINUTE_NS, show
from .errors import CandleDataError
from .files import candle_path
from .funding_ranges import FundingRange, funding_range
from .minutes import Gap, gaps_of
from .spans import Spanned
from .table_import import instrument


@dataclasses.dataclass(frozen=True)
class DataRange(Spanned):
    """The candles of one instrument's file: how many, the first and last minute (None when the file holds no
    candle; nanoseconds since the epoch in `first_ns` and `last_ns`), and the gaps between them."""

    code: Codes
    path: pathlib.Path
    count: int
    first_ns: int | None
    last_ns: int | None
    gaps: tuple[Gap, ...]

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
        return self.described("candles", self.gaps, "gap", "no gaps")


@overload
def data_range(code: Codes | str, workdir: str | os.PathLike[str] = ..., *,
               funding: Literal[False] = ...) -> DataRange: ...


@overload
def data_range(code: Codes | str, workdir: str | os.PathLike[str] = ..., *, funding: Literal[True]) -> FundingRange: ...


def data_range(code: Codes | str, workdir: str | os.PathLike[str] = ".", *,
               funding: bool = False) -> DataRange | FundingRange:
    """What the candle file of `code` under `workdir` covers, read as the engine reads it; with `funding=True`,
    what the swap's funding file covers instead (a `FundingRange`, whose `holes` are the hours without a record,
    which pay no funding).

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
    if funding:
        return funding_range(code, workdir)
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
