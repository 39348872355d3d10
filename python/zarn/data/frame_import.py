"""Candles and funding records from Python: a pandas DataFrame or a pyarrow Table written as an instrument's candle
file or a swap's funding file, by the same road and with the same checks as the CSV import."""

from __future__ import annotations

import os
from typing import Any, Sequence

import pyarrow as pa

from ..__core import Codes
from .errors import CandleDataError
from .funding_import import FundingImported, import_funding_tables
from .table_import import Imported, import_tables, instrument

LABEL = "the data"


def write_candles(code: Codes | str, data: object, workdir: str | os.PathLike[str] = ".",
                  columns: Sequence[str] | None = None, unit: str | None = None, tz: str | None = None,
                  fill_gaps: bool = False, repair: bool = False) -> Imported:
    """Writes `data`, a pandas DataFrame or a pyarrow Table (or RecordBatch) of candles, as the candle file of
    `code` under `workdir`, atomically, and returns what was written.

    The time is a column recognised by its name (time, open_time, timestamp, date ...) or, in a DataFrame, a
    `DatetimeIndex`; it may be zone-aware in any zone, naive with `tz` naming its zone, epoch counts or ISO 8601
    text. `columns`, `unit`, `tz`, `fill_gaps` and `repair` are those of `csv_import`; candles finer than a minute are
    aggregated. Raises CandleDataError, with nothing written, when the data cannot be imported.

    >>> import pyarrow as pa, tempfile
    >>> table = pa.table({"timestamp": [1709251200, 1709251260], "open": [1.0, 1.5], "high": [2.0, 2.0],
    ...                   "low": [0.5, 1.0], "close": [1.5, 1.0], "volume": [10.0, 3.0]})
    >>> write_candles("BTC_SWAP", table, tempfile.mkdtemp()).count
    2
    """
    member = instrument(code)
    return import_tables(member, [(LABEL, _table(data))], workdir, columns, unit, tz, fill_gaps, repair)


def write_funding(code: Codes | str, data: object, workdir: str | os.PathLike[str] = ".",
                  columns: Sequence[str] | None = None, unit: str | None = None,
                  tz: str | None = None) -> FundingImported:
    """Writes `data`, a pandas DataFrame or a pyarrow Table (or RecordBatch) of funding records, as the funding file
    of the swap `code` under `workdir`, atomically, and returns what was written.

    The time column is recognised by its name (time, funding_time, timestamp ...) or, in a DataFrame, is a
    `DatetimeIndex`; the rate column by its name (rate, funding_rate ...): the rate per funding time, positive when
    longs pay shorts. `columns`, `unit` and `tz` are those of `csv_import`. A time off the minute is floored to its
    minute; two records in one minute, and rates that are empty or not finite, are refused (CandleDataError,
    nothing written). Hours without a record are allowed: they pay no funding.

    >>> import pyarrow as pa, tempfile
    >>> table = pa.table({"fundingTime": [1709251200000, 1709254800003], "fundingRate": [0.0001, -0.00005]})
    >>> print(write_funding("BTC_SWAP", table, tempfile.mkdtemp()).summary().splitlines()[1])
    floored 1 time off the minute to the minute
    """
    return import_funding_tables(code, [(LABEL, _table(data))], workdir, columns, unit, tz)


def _table(data: object) -> pa.Table:
    if isinstance(data, pa.Table):
        return data
    if isinstance(data, pa.RecordBatch):
        return pa.Table.from_batches([data])
    try:
        import pandas
    except ImportError:
        raise TypeError(f"data must be a pyarrow Table or a pandas DataFrame, not {type(data).__name__}") from None
    if not isinstance(data, pandas.DataFrame):
        raise TypeError(f"data must be a pyarrow Table or a pandas DataFrame, not {type(data).__name__}")
    frame: Any = data  # pandas has no type hints of its own to narrow to
    if isinstance(frame.index, pandas.DatetimeIndex):
        frame = frame.reset_index(names=frame.index.name or "time")
    repeated = frame.columns[frame.columns.duplicated()].unique()
    if len(repeated):
        named = ", ".join(f"'{name}'" for name in repeated)
        raise CandleDataError(f"{LABEL}: the DataFrame has more than one column named {named}: each column needs a "
                              "name of its own")
    return pa.Table.from_pandas(frame, preserve_index=False)
