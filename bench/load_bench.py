"""Candle loading: zarn's load of one instrument with a year of minutes (525,600 rows, ZSTD) beside pyarrow reading
the same file with `pyarrow.ipc.open_file(path).read_all()`, alternately in one process. Prints the medians and
zarn ÷ pyarrow.

  PYTHONPATH=<your install of zarn> .venv/bin/python bench/load_bench.py

zarn's figure is a whole `launche()` whose history covers the year and whose run is two steps, so it includes
the concatenation, the window search, the minute-sequence check and the hand-over to `__on_history_candle__`. A
second figure is a one-hour run with 100 minutes of history from the middle of the same file, which decodes the
time column of the whole file and the other columns of the batch holding those rows alone.
"""

import os
import statistics
import sys
import tempfile
import time

os.environ.pop("ZARN_CHECK_REFRESH", None)

import pyarrow.ipc as ipc  # noqa: E402

from candle_data import write_candles  # noqa: E402
from zarn import Backtest, Codes  # noqa: E402

ROWS = 525_600
REPEATS = 9
BEGIN_NS = 1704038400 * 10**9  # 2024-01-01 00:00 +08:00


class Quiet:
    def __getattr__(self, name):
        return lambda *args: None


def zarn_load(begin="2024-12-30 23:58", end="2024-12-30 23:59", history_size=ROWS - 2):
    # By default the history reaches back to the first row and the run itself is the last two minutes.
    backtest = Backtest(Quiet, None, begin, end, [(Codes.BTC_SWAP, 0, 0, 1)], history_size=history_size)
    started = time.perf_counter_ns()
    backtest.launche()
    return time.perf_counter_ns() - started


def pyarrow_read(path):
    started = time.perf_counter_ns()
    table = ipc.open_file(str(path)).read_all()
    elapsed = time.perf_counter_ns() - started
    assert table.num_rows == ROWS
    return elapsed


def main():
    with tempfile.TemporaryDirectory() as root:
        os.chdir(root)
        path = write_candles(root, Codes.BTC_SWAP, BEGIN_NS, ROWS)
        zarn_load(), pyarrow_read(path)  # warm the page cache and the imports
        zarn_times, hour_times, pyarrow_times = [], [], []
        for _ in range(REPEATS):
            zarn_times.append(zarn_load())
            hour_times.append(zarn_load("2024-06-01 00:00", "2024-06-01 01:00", 100))
            pyarrow_times.append(pyarrow_read(path))
        zarn_ms = statistics.median(zarn_times) / 1e6
        hour_ms = statistics.median(hour_times) / 1e6
        pyarrow_ms = statistics.median(pyarrow_times) / 1e6
        print(f"rows {ROWS}, file {path.stat().st_size / 1e6:.1f} MB (ZSTD)")
        print(f"zarn load_candles  {zarn_ms:8.2f} ms  (min {min(zarn_times) / 1e6:.2f})")
        print(f"zarn one hour      {hour_ms:8.2f} ms  (min {min(hour_times) / 1e6:.2f})")
        print(f"pyarrow read_all   {pyarrow_ms:8.2f} ms  (min {min(pyarrow_times) / 1e6:.2f})")
        print(f"zarn / pyarrow     {zarn_ms / pyarrow_ms:8.2f}x")
        print(f"one hour / pyarrow {hour_ms / pyarrow_ms:8.2f}x")


if __name__ == "__main__":
    sys.exit(main())
