"""Candle files as the engine reads them: one ZSTD-compressed Arrow IPC file per instrument under
data/swap or data/spot, named by the instrument's code text, holding seven columns of one-minute candles."""

from __future__ import annotations

import os
import pathlib
from typing import Sequence

import pyarrow as pa
import pyarrow.ipc as ipc

from ..__core import Codes
from .atomic import replacing
from .clock import show

# The engine checks the types exactly, time zone included; nothing may be null.
CANDLE_SCHEMA = pa.schema([
    pa.field("time", pa.timestamp("ns", tz="Asia/Shanghai"), nullable=False),
    pa.field("open", pa.float64(), nullable=False),
    pa.field("high", pa.float64(), nullable=False),
    pa.field("low", pa.float64(), nullable=False),
    pa.field("close", pa.float64(), nullable=False),
    pa.field("volume", pa.float64(), nullable=False),
    pa.field("finish", pa.bool_(), nullable=False),
])

# Nanosecond timestamps are signed 64-bit counts; a time outside this range cannot be stored.
NANOS_MIN = -(2**63)
NANOS_MAX = 2**63 - 1
NANOS_RANGE = f"{show(NANOS_MIN)} to {show(NANOS_MAX)}"


def candle_path(output: str | os.PathLike[str], code: Codes) -> pathlib.Path:
    """Where the engine, run from the directory `output`, looks for the candles of the `Codes` member `code`."""
    market = "swap" if code.is_swap() else "spot"
    name = code.code().replace("/", "_").replace(":", "_") + ".feather"
    return pathlib.Path(output) / "data" / market / name


def candle_table(times: Sequence[int], opens: Sequence[float], highs: Sequence[float], lows: Sequence[float],
                 closes: Sequence[float], volumes: Sequence[float]) -> pa.Table:
    """The candle table of the given columns (times in nanoseconds since the epoch), every candle finished."""
    return pa.table([
        pa.array(times, CANDLE_SCHEMA.field("time").type),
        pa.array(opens, pa.float64()),
        pa.array(highs, pa.float64()),
        pa.array(lows, pa.float64()),
        pa.array(closes, pa.float64()),
        pa.array(volumes, pa.float64()),
        pa.array([True] * len(times), pa.bool_()),
    ], schema=CANDLE_SCHEMA)


def write_candle_file(path: str | os.PathLike[str], table: pa.Table) -> pathlib.Path:
    """Writes the candle table `table` (of CANDLE_SCHEMA) as the candle file `path`, ZSTD compressed.

    The file is written whole or not at all (`replacing`), so a failure or a second writer never leaves a partly
    written or mixed file where the engine would read it."""
    path = pathlib.Path(path)
    with replacing(path) as temporary:
        with ipc.new_file(str(temporary), CANDLE_SCHEMA, options=ipc.IpcWriteOptions(compression="zstd")) as writer:
            writer.write_table(table)
    return path
