"""Funding and liquidation switched on: the step loop with `funding=True, liquidation=True` beside the same run
without them, in one process, runs interleaved. The cost per minute is the difference between a run of 100,000
minutes and one of 1,000, over the 99,000 minutes between, so that what a run pays once (reading the funding files,
loading candles) stays out of it; that fixed cost is printed on its own. The funding files hold records at the
runs' first minute and last whole hours only, so that almost no step pays funding: what is measured is what the two
settings cost a minute that has nothing to settle. Two cases: nothing held (the funding check and a look at each
swap's sides), and a long held on every swap for the whole run (the account valued against its maintenance margin
every minute). Then the same with a funding record every hour, for scale.

  PYTHONPATH=<your install of zarn> .venv/bin/python bench/funding_bench.py

Pinned to one core; prints the fastest of seven runs and the ratios on / off of the cost per minute.
"""

import gc
import os
import shutil
import sys
import tempfile
import time
from pathlib import Path

os.environ.pop("ZARN_CHECK_REFRESH", None)
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")  # numpy's idle BLAS threads would spin beside the runs

import pyarrow as pa  # noqa: E402
import pyarrow.ipc as ipc  # noqa: E402

from candle_data import MINUTE_NS, candle_path, write_candles  # noqa: E402
from zarn import Backtest, Codes, Direction, Side, Strategy  # noqa: E402

STEPS = 100_000
SHORT_STEPS = 1_000
BEGIN = "2024-01-01 00:00"
ENDS = {STEPS: "2024-03-10 10:39", SHORT_STEPS: "2024-01-01 16:39"}  # the last minute of each run
BEGIN_NS = 1704038400 * 10**9
HOUR_NS = 60 * MINUTE_NS
LAST_HOUR_NS = BEGIN_NS + (STEPS - 1) * MINUTE_NS // HOUR_NS * HOUR_NS
SHORT_LAST_HOUR_NS = BEGIN_NS + (SHORT_STEPS - 1) * MINUTE_NS // HOUR_NS * HOUR_NS
INSTRUMENT_COUNTS = (1, 10)
REPEATS = 7


class Idle(Strategy):
    """Every hook does nothing (the toolkit's base class)."""


class Holding(Strategy):
    """Buys 1 of every swap at the first step and holds it to the end."""

    def __on_init__(self, params):
        for code, symbol in self.context.symbols.items():
            ok, _, message = self.context.place_order(code, Direction.Long, Side.Buy, 1, 1000)
            assert ok, message


def write_funding(root, code, times):
    name = code.code().replace("/", "_").replace(":", "_") + ".feather"
    path = Path(root) / "data" / "funding" / name
    path.parent.mkdir(parents=True, exist_ok=True)
    table = pa.table({"time": pa.array(times, pa.timestamp("ns", tz="Asia/Shanghai")),
                      "rate": pa.array([0.0001] * len(times), pa.float64())})
    with ipc.new_file(str(path), table.schema) as writer:
        writer.write_table(table)


def run(strategy, codes, switched_on, steps):
    # The previous runs are collected here, outside the timing; with the collector off, launche() makes no
    # collection of its own, whose cost would land on whichever run the memory's growth picks.
    gc.collect()
    backtest = Backtest(strategy, None, BEGIN, ENDS[steps], [(code, 0, 0, 10) for code in codes], cash=0,
                        margin=10**6, history_size=0, funding=switched_on, liquidation=switched_on)
    started = time.perf_counter_ns()
    backtest.launche()
    elapsed = time.perf_counter_ns() - started
    assert backtest.offset == steps
    return elapsed


def measure(root, swaps, funding_times):
    for code in swaps:
        write_funding(root, code, funding_times)
    cases = [(strategy, count, on, steps) for strategy in (Idle, Holding) for count in INSTRUMENT_COUNTS
             for on in (False, True) for steps in (SHORT_STEPS, STEPS)]
    times = {case: [] for case in cases}
    for case in cases:
        run(case[0], swaps[: case[1]], case[2], case[3])  # warm up
    for _ in range(REPEATS):
        for case in cases:
            times[case].append(run(case[0], swaps[: case[1]], case[2], case[3]))
    # The fastest of the runs: on a shared machine the others are the same work slowed by its neighbours.
    return {case: min(values) for case, values in times.items()}


def report(title, medians):
    print(title)
    for strategy in (Idle, Holding):
        for count in INSTRUMENT_COUNTS:
            def per_minute(on):
                long, short = medians[(strategy, count, on, STEPS)], medians[(strategy, count, on, SHORT_STEPS)]
                return (long - short) / (STEPS - SHORT_STEPS)

            def fixed(on):
                return medians[(strategy, count, on, SHORT_STEPS)] - SHORT_STEPS * per_minute(on)

            off, on = per_minute(False), per_minute(True)
            whole = medians[(strategy, count, True, STEPS)] / medians[(strategy, count, False, STEPS)]
            print(f"  {strategy.__name__:8s} {count:3d} swap(s)  {off:6.0f} -> {on:6.0f} ns/minute  on / off "
                  f"{on / off:5.3f}   whole {STEPS}-minute run on / off {whole:5.3f}   fixed cost "
                  f"{fixed(False) / 1e3:6.0f} -> {fixed(True) / 1e3:6.0f} us")


def main():
    gc.disable()
    core = max(os.sched_getaffinity(0))
    os.sched_setaffinity(0, {core})
    swaps = [code for code in Codes.members() if code.is_swap()][: max(INSTRUMENT_COUNTS)]
    with tempfile.TemporaryDirectory() as root:
        os.chdir(root)
        source = write_candles(root, swaps[0], BEGIN_NS, STEPS)
        for code in swaps[1:]:
            shutil.copyfile(source, candle_path(root, code))
        print(f"{STEPS} steps, fastest of {REPEATS}, runs interleaved, pinned to core {core}")
        report("no funding minute inside the runs (records at their first minute and last hours only):",
               measure(root, swaps, [BEGIN_NS, SHORT_LAST_HOUR_NS, LAST_HOUR_NS]))
        report("a funding record every hour, for scale:",
               measure(root, swaps, list(range(BEGIN_NS, LAST_HOUR_NS + 1, HOUR_NS))))


if __name__ == "__main__":
    sys.exit(main())
