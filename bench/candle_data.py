"""Candle files for the benchmarks: one row a minute with a gently moving price, in record batches of a chosen
size, written where zarn reads them."""

import math

import pyarrow as pa
import pyarrow.ipc as ipc

from zarn.data.files import CANDLE_SCHEMA, candle_path

MINUTE_NS = 60 * 10**9


def write_candles(root, code, first_nanos, rows, *, compression="zstd", batch_rows=65536):
    """`rows` minutes from `first_nanos` (nanoseconds since the epoch) in batches of `batch_rows`."""
    path = candle_path(root, code)
    path.parent.mkdir(parents=True, exist_ok=True)
    phase = hash(code) % 1000
    with ipc.new_file(str(path), CANDLE_SCHEMA, options=ipc.IpcWriteOptions(compression=compression)) as writer:
        for start in range(0, rows, batch_rows):
            count = min(batch_rows, rows - start)
            minutes = range(start, start + count)
            opens = [100.0 + 10.0 * math.sin((m + phase) / 720.0) + (m % 17) * 0.01 for m in minutes]
            writer.write_batch(pa.record_batch([
                pa.array([first_nanos + m * MINUTE_NS for m in minutes], pa.timestamp("ns", tz="Asia/Shanghai")),
                pa.array(opens, pa.float64()),
                pa.array([price * 1.001 for price in opens], pa.float64()),
                pa.array([price * 0.999 for price in opens], pa.float64()),
                pa.array([price + 0.005 for price in opens], pa.float64()),
                pa.array([float(m % 100) for m in minutes], pa.float64()),
                pa.array([True] * count, pa.bool_()),
            ], schema=CANDLE_SCHEMA))
    return path
