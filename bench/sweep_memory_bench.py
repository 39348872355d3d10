"""Memory of many backtests in one process: what each finished, unreachable backtest leaves behind, and the
notebook case of a cell re-run three times.

  PYTHONPATH=<your install of zarn> .venv/bin/python bench/sweep_memory_bench.py

Part one runs 1,000 two-minute backtests of each kind (bare; trading; keeping its history batch of a day) and
prints the growth of resident memory and of gc.get_objects() over the last 500, per backtest. Part two rebinds
`bt = Backtest(...)` three times, as re-running a notebook cell does, each run keeping the history batch of a
year-long file, and prints resident memory and the bytes Arrow's memory pool holds after each, with no explicit
gc.collect() (the pool keeps pages it freed, so resident memory shows the high-water mark). The files are written by a
child process first, so that the writer's own memory is not counted.
"""

import gc
import os
import subprocess
import sys
import tempfile

os.environ.pop("ZARN_CHECK_REFRESH", None)

BEGIN_NS = 1704038400 * 10**9  # 2024-01-01 00:00 +08:00
DAY, YEAR = 1440, 525_600
RUNS = 1000


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def write_files(root):
    from candle_data import write_candles
    from zarn import Codes

    write_candles(root, Codes.BTC_SWAP, BEGIN_NS, DAY + 2)
    write_candles(root, Codes.ETH_SWAP, BEGIN_NS, YEAR)


def kinds():
    from zarn import Codes, Direction, Side, Strategy

    class Trading(Strategy):
        def __on_backtest_tick__(self):
            self.context.place_order(Codes.BTC_SWAP, Direction.Long, Side.Buy, "0.01", "1000")

    class KeepingBatch(Strategy):
        def __on_history_candle__(self, code, candles):
            self.candles = candles

    return {"bare": (Strategy, []), "trading": (Trading, [(Codes.BTC_SWAP, 0, 0, 10)]),
            "keeping its batch of a day": (KeepingBatch, [(Codes.BTC_SWAP, 0, 0, 10)])}


def sweep(strategy, symbols):
    from zarn import Backtest, LogLevel

    def run():
        Backtest(strategy, None, "2024-01-02 00:00", "2024-01-02 00:01", symbols, history_size=DAY,
                 log_level=(LogLevel.Warn, LogLevel.Warn)).launche()

    len(gc.get_objects())  # the first such list moves the allocator's thresholds
    for _ in range(RUNS // 2):
        run()
    gc.collect()
    resident, objects = resident_bytes(), len(gc.get_objects())
    for _ in range(RUNS // 2):
        run()
    gc.collect()
    per_run = RUNS // 2
    return (resident_bytes() - resident) / per_run, (len(gc.get_objects()) - objects) / per_run


def notebook():
    import pyarrow as pa
    from zarn import Backtest, Codes, LogLevel, Strategy

    class KeepingBatch(Strategy):
        def __on_history_candle__(self, code, candles):
            self.candles = candles

        def __on_timer__(self, timer):
            self.last = [self.context.get_equity() for _ in range(10)]  # some Python work, as a strategy does

    readings = []
    for _ in range(3):
        bt = Backtest(KeepingBatch, None, "2024-12-30 00:00", "2024-12-30 23:59", [(Codes.ETH_SWAP, 0, 0, 10)],
                      history_size=YEAR - 2 * DAY, log_level=(LogLevel.Warn, LogLevel.Warn))
        bt.launche()
        readings.append((resident_bytes(), pa.total_allocated_bytes()))
    del bt
    gc.collect()
    readings.append((resident_bytes(), pa.total_allocated_bytes()))
    return readings


def main():
    with tempfile.TemporaryDirectory() as root:
        here = os.path.dirname(os.path.abspath(__file__))
        subprocess.run([sys.executable, "-c", f"import sys; sys.path.insert(0, {here!r}); "
                        f"import sweep_memory_bench; sweep_memory_bench.write_files({root!r})"], check=True)
        os.chdir(root)
        print(f"{RUNS} backtests in one process; growth per backtest over the last {RUNS // 2}")
        for name, (strategy, symbols) in kinds().items():
            resident, objects = sweep(strategy, symbols)
            print(f"{name:28s} resident {resident / 1024:9.2f} KiB   objects {objects:7.2f}")
        readings = notebook()
        print("notebook cell re-run three times, a year-long file, its batch kept: after each run, then after "
              "del bt and gc.collect()")
        print("  resident MiB     " + " -> ".join(f"{resident / 2**20:.0f}" for resident, _ in readings))
        print("  Arrow-held MiB   " + " -> ".join(f"{arrow / 2**20:.0f}" for _, arrow in readings))


if __name__ == "__main__":
    sys.exit(main())
