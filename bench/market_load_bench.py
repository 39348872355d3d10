"""Loading the whole market: all 395 instruments' candle files of 30 days (ZSTD, one batch each), loaded by a
`launche()` that keeps every row (its history covers the month and its run is two minutes), beside pyarrow
reading the same files with the same threads (Arrow's CPU pool, one thread per usable core): file by file with
`pyarrow.ipc.open_file(path).read_all()`, and all at once as a `pyarrow.dataset` of IPC files `.to_table()`. The
three take turns in one process; printed are the medians and zarn's time against each read.

  .venv/bin/python bench/market_load_bench.py [--days N]

zarn's figure is the time from `launche()` until the last instrument's history batch is handed to the strategy:
opening each file as a regular file, reading its footer, decoding it, checking the schema, the nulls and the
minute sequence of the window, and the hand-over of each batch to Python.
"""

import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

os.environ.pop("ZARN_CHECK_REFRESH", None)

HERE = pathlib.Path(__file__).resolve().parent
REPEATS = 7


def days():
    return int(sys.argv[sys.argv.index("--days") + 1]) if "--days" in sys.argv else 30


def zarn_load(minutes):
    from market_bench import BEGIN_NS, MINUTE_NS
    from zarn import Backtest, Codes, LogLevel, Strategy

    seen = {}

    class Idle(Strategy):
        def __on_history_candle__(self, code, batch):
            seen["loaded"] = time.perf_counter()

    def moment(nanos):
        return time.strftime("%Y-%m-%d %H:%M", time.gmtime(nanos // 10**9 + 8 * 3600))

    end_ns = BEGIN_NS + (minutes - 1) * MINUTE_NS
    backtest = Backtest(Idle, None, moment(end_ns - 2 * MINUTE_NS), moment(end_ns),
                        [(code, 0, 0, 1) for code in Codes.members()], history_size=minutes - 3,
                        log_level=(LogLevel.Warn, LogLevel.Warn))
    started = time.perf_counter()
    backtest.launche()
    return seen["loaded"] - started


def file_by_file(paths):
    import pyarrow.ipc as ipc

    started = time.perf_counter()
    for path in paths:
        ipc.open_file(path).read_all()
    return time.perf_counter() - started


def as_dataset(root):
    import pyarrow.dataset as ds

    started = time.perf_counter()
    ds.dataset(os.path.join(root, "data"), format="ipc").to_table()
    return time.perf_counter() - started


def main():
    import pyarrow as pa

    minutes = days() * 1440
    with tempfile.TemporaryDirectory() as root:
        subprocess.run([sys.executable, "-c", f"import sys; sys.path.insert(0, {str(HERE)!r}); "
                        f"import market_bench; market_bench.write_files({root!r}, {minutes})"], check=True)
        sys.path.insert(0, str(HERE))
        os.chdir(root)
        paths = sorted(str(path) for path in pathlib.Path(root, "data").rglob("*.feather"))
        figures = {"zarn": [], "file": [], "dataset": []}
        for _ in range(REPEATS):
            figures["zarn"].append(zarn_load(minutes))
            figures["file"].append(file_by_file(paths))
            figures["dataset"].append(as_dataset(root))
        median = {name: statistics.median(seconds) for name, seconds in figures.items()}
        print(f"{len(paths)} files x {minutes} minutes; Arrow's CPU pool {pa.cpu_count()} threads, "
              f"{len(os.sched_getaffinity(0))} usable cores; median of {REPEATS}; load average "
              f"{os.getloadavg()[0]:.1f}")
        print(f"zarn launche() load          {median['zarn']:6.3f} s")
        print(f"pyarrow file by file         {median['file']:6.3f} s   zarn / this {median['zarn'] / median['file']:.2f}")
        print(f"pyarrow.dataset to_table()   {median['dataset']:6.3f} s   zarn / this "
              f"{median['zarn'] / median['dataset']:.2f}")


if __name__ == "__main__":
    sys.exit(main())
