"""Memory: ten instruments with a year of minutes each, loaded by one run. Prints the growth of the process's
resident memory from before `launche()` to the stop hook (every table loaded and in use), beside the size of the
decoded columns (six 8-byte columns and a bit-packed boolean per row), and the ratio of the two. Then a one-hour
run with 100 minutes of history over the first of those files: the buffer bytes that its kept 161-row history batch
holds on to, beside the bytes of those rows.

  PYTHONPATH=<your install of zarn> .venv/bin/python bench/memory_bench.py

The strategy keeps every history RecordBatch it is handed: they share the engine's buffers, so keeping them adds
nothing. The files are written by a child process first, so that the writer's own memory is not counted.
"""

import os
import subprocess
import sys
import tempfile

os.environ.pop("ZARN_CHECK_REFRESH", None)

ROWS = 525_600
INSTRUMENTS = 10
BEGIN_NS = 1704038400 * 10**9  # 2024-01-01 00:00 +08:00


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def swaps():
    from zarn import Codes

    return [code for code in Codes.members() if code.is_swap()][:INSTRUMENTS]


def write_files(root):
    from candle_data import write_candles

    for code in swaps():
        write_candles(root, code, BEGIN_NS, ROWS)


def measure(root):
    from zarn import Backtest

    os.chdir(root)
    seen = {}

    class Keeper:
        def __getattr__(self, name):
            return lambda *args: None

        def __on_history_candle__(self, code, batch):
            seen.setdefault("batches", []).append(batch)

        def __on_stop__(self):
            seen["stop"] = resident_bytes()

    backtest = Backtest(Keeper, None, "2024-12-30 23:58", "2024-12-30 23:59",
                        [(code, 0, 0, 1) for code in swaps()], history_size=ROWS - 2)
    before = resident_bytes()
    backtest.launche()
    grown = seen["stop"] - before
    decoded = sum(batch.nbytes for batch in seen["batches"])
    print(f"{INSTRUMENTS} instruments x {ROWS} rows")
    print(f"decoded columns       {decoded / 2**20:8.1f} MiB")
    print(f"resident growth       {grown / 2**20:8.1f} MiB")
    print(f"growth / decoded      {grown / decoded:8.2f}x")


def measure_window():
    from zarn import Backtest

    kept = []

    class Keeper:
        def __getattr__(self, name):
            return lambda *args: None

        def __on_history_candle__(self, code, batch):
            kept.append(batch)

    Backtest(Keeper, None, "2024-06-01 00:00", "2024-06-01 01:00", [(swaps()[0], 0, 0, 1)],
             history_size=100).launche()
    (batch,) = kept
    held = batch.get_total_buffer_size()
    print(f"one hour, {batch.num_rows} rows kept of {ROWS}")
    print(f"rows' own bytes       {batch.nbytes / 2**10:8.1f} KiB")
    print(f"buffer bytes held     {held / 2**10:8.1f} KiB")
    print(f"held / own            {held / batch.nbytes:8.2f}x")


def main():
    with tempfile.TemporaryDirectory() as root:
        here = os.path.dirname(os.path.abspath(__file__))
        subprocess.run([sys.executable, "-c", f"import sys; sys.path.insert(0, {here!r}); "
                        f"import memory_bench; memory_bench.write_files({root!r})"], check=True)
        measure(root)
        measure_window()


if __name__ == "__main__":
    sys.exit(main())
