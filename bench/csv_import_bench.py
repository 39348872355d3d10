"""CSV import: `zarn.csv_import` of a year of one-minute candles (525,600 rows of an exchange-style export with epoch
milliseconds and an extra column) beside `pyarrow.csv.read_csv` of the same file, alternately in one process.
Prints the medians and zarn ÷ pyarrow.

  .venv/bin/python bench/csv_import_bench.py

zarn's figure is the whole import: reading, recognising the columns, reading the times, the checks, and writing
the ZSTD candle file. A second pair of figures does the same for a year that misses one minute in a thousand,
imported with gap filling.
"""

import os
import pathlib
import statistics
import sys
import tempfile
import time

import pyarrow as pa
import pyarrow.compute as pc
import pyarrow.csv as pacsv

from zarn.data.csv_import import csv_import

ROWS = 525_600
REPEATS = 5
FIRST_MS = 1704038400000  # 2024-01-01 00:00 +08:00


def write_export(path, keep_every_minute=True):
    """A year of minutes as an exchange exports them: open_time in ms, prices, volume and a close_time."""
    steps = pc.cumulative_sum(pa.repeat(1, ROWS))
    opens = pc.add(pc.multiply(pc.sin(pc.divide(steps.cast(pa.float64()), 500.0)), 100.0), 40000.0)
    table = pa.table({
        "open_time": pc.add(pc.multiply(pc.subtract(steps, 1), 60_000), FIRST_MS),
        "open": opens, "high": pc.add(opens, 5.0), "low": pc.subtract(opens, 5.0), "close": pc.add(opens, 1.0),
        "volume": pc.add(pc.multiply(pc.cos(steps.cast(pa.float64())), 3.0), 4.0),
        "close_time": pc.add(pc.multiply(steps, 60_000), FIRST_MS - 1),
    })
    if not keep_every_minute:
        table = table.filter(pc.not_equal(pc.subtract(steps, pc.multiply(pc.divide(steps, 1000), 1000)), 500))
    pacsv.write_csv(table, path)
    return path


def timed(action):
    started = time.perf_counter_ns()
    action()
    return time.perf_counter_ns() - started


def compare(label, path, workdir, **options):
    zarn_times, pyarrow_times = [], []
    csv_import("BTC_SWAP", path, workdir, **options)  # warm the page cache and the imports
    for _ in range(REPEATS):
        zarn_times.append(timed(lambda: csv_import("BTC_SWAP", path, workdir, **options)))
        pyarrow_times.append(timed(lambda: pacsv.read_csv(path)))
    zarn_ms = statistics.median(zarn_times) / 1e6
    pyarrow_ms = statistics.median(pyarrow_times) / 1e6
    print(f"{label}: file {os.path.getsize(path) / 1e6:.1f} MB")
    print(f"  zarn csv_import       {zarn_ms:8.1f} ms  (min {min(zarn_times) / 1e6:.1f})")
    print(f"  pyarrow read_csv      {pyarrow_ms:8.1f} ms  (min {min(pyarrow_times) / 1e6:.1f})")
    print(f"  zarn / pyarrow        {zarn_ms / pyarrow_ms:8.2f}x")


def main():
    with tempfile.TemporaryDirectory() as root:
        root = pathlib.Path(root)
        compare(f"{ROWS} rows, every minute", write_export(root / "year.csv"), root)
        compare("the same year less one minute in a thousand, --fill-gaps",
                write_export(root / "gapped.csv", keep_every_minute=False), root, fill_gaps=True)


if __name__ == "__main__":
    sys.exit(main())
