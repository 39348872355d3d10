"""Funding files as the engine reads them: one ZSTD-compressed Arrow IPC file per swap under data/funding, named
as its candle file is, holding each funding time and its rate."""

from __future__ import annotations

import os
import pathlib

import pyarrow as pa
import pyarrow.ipc as ipc

from ..__core import Codes
from .atomic import replacing
from .files import candle_path

# The engine checks the types exactly, time zone included; nothing may be null. The rate is a fraction of the
# notional per funding time, positive when longs pay shorts.
FUNDING_SCHEMA = pa.schema([
    pa.field("time", pa.timestamp("ns", tz="Asia/Shanghai"), nullable=False),
    pa.field("rate", pa.float64(), nullable=False),
])


def funding_path(output: str | os.PathLike[str], code: Codes) -> pathlib.Path:
    """Where the engine, run from the directory `output`, looks for the funding history of the swap `code`."""
    return pathlib.Path(output) / "data" / "funding" / candle_path(output, code).name


def funding_table(times: pa.Array, rates: pa.Array) -> pa.Table:
    """The funding table of `times` (nanoseconds since the epoch) and `rates`."""
    return pa.table([pa.array(times, pa.int64()).cast(FUNDING_SCHEMA.field("time").type),
                     pa.array(rates, pa.float64())], schema=FUNDING_SCHEMA)


def write_funding_file(path: str | os.PathLike[str], table: pa.Table) -> pathlib.Path:
    """Writes `table` (of FUNDING_SCHEMA) as the funding file `path`, ZSTD compressed, whole or not at all."""
    path = pathlib.Path(path)
    with replacing(path) as temporary:
        with ipc.new_file(str(temporary), FUNDING_SCHEMA, options=ipc.IpcWriteOptions(compression="zstd")) as writer:
            writer.write_table(table)
    return path
