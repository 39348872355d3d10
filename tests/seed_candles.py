"""Valid candle files of every body compression and batch layout, as bytes, and the run that loads a file's bytes:
the seeds of the candle loader's fuzz target and the starting points of its damage tests.

  python tests/seed_candles.py DIRECTORY   # writes each seed file into DIRECTORY
"""

import os
import pathlib
import sys

import pyarrow as pa
import pyarrow.ipc as ipc

from zarn.data.files import CANDLE_SCHEMA, candle_path
from zarn.__core import Backtest, Codes, LogLevel

CODE = Codes.BTC_SWAP
MINUTE_NS = 60 * 10**9
FIRST_NS = 1704038400 * 10**9  # 2024-01-01 00:00 +08:00
BEGIN, END = "2024-01-01 00:00", "2024-01-01 00:04"
ROWS = 5  # every minute from BEGIN through END

COMPRESSIONS = {"none": None, "lz4": "lz4", "zstd": "zstd"}
# Rows per record batch; a file of no batches at all fails the load, so it is no seed.
LAYOUTS = {"one-batch": [5], "three-batches": [2, 2, 1], "empty-batch-between": [2, 0, 3], "row-per-batch": [1] * 5}


def seed_table():
    opens = [100.0 + row for row in range(ROWS)]
    return pa.table([
        pa.array([FIRST_NS + row * MINUTE_NS for row in range(ROWS)], CANDLE_SCHEMA.field("time").type),
        pa.array(opens), pa.array([price + 1 for price in opens]), pa.array([price - 1 for price in opens]),
        pa.array(opens), pa.array([1.0] * ROWS), pa.array([True] * ROWS),
    ], schema=CANDLE_SCHEMA)


def file_bytes(table, compression, layout):
    """`table` as an Arrow IPC file whose record batches hold the numbers of rows in `layout`."""
    sink = pa.BufferOutputStream()
    with ipc.new_file(sink, table.schema, options=ipc.IpcWriteOptions(compression=compression)) as writer:
        start = 0
        for rows in layout:
            # Built afresh, so that each batch's buffers hold its own rows alone.
            writer.write_batch(pa.RecordBatch.from_pylist(table.slice(start, rows).to_pylist(), schema=table.schema))
            start += rows
    return sink.getvalue().to_pybytes()


def seeds():
    """{"zstd-three-batches": bytes, ...}: the seed table in every compression and layout."""
    table = seed_table()
    return {f"{name}-{layout}": file_bytes(table, compression, rows)
            for name, compression in COMPRESSIONS.items() for layout, rows in LAYOUTS.items()}


class _Keeper:
    """A strategy that keeps its history batches in the class list `kept` and ignores every other hook."""

    kept = []

    def __getattr__(self, name):
        return lambda *args: None

    def __on_history_candle__(self, code, batch):
        _Keeper.kept.append(batch)


def load(data):
    """Writes `data` as the candle file of CODE under the working directory and runs BEGIN to END over it, silently.
    Returns the history batch; raises what `launche()` raises."""
    path = candle_path(os.getcwd(), CODE)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    _Keeper.kept.clear()
    Backtest(_Keeper, None, BEGIN, END, [(CODE, 0, 0, 1)], history_size=0,
             log_level=(LogLevel.Error, LogLevel.Error)).launche()
    (batch,) = _Keeper.kept
    return batch


def main(directory):
    directory = pathlib.Path(directory)
    directory.mkdir(parents=True, exist_ok=True)
    for name, data in seeds().items():
        (directory / f"{name}.feather").write_bytes(data)


if __name__ == "__main__":
    main(*sys.argv[1:])
