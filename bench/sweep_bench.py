"""Sweeps: a 32-point grid of the swap trend example on the synthetic sample candles (a week of minutes, two
swaps), run by `zarn.sweep` on 1, 2, 4 and all the cores of this machine, against the same 32 backtests run one
after another in one process (each through the worker's own function, statistics included). Every figure is
measured in a fresh process pinned to its cores, the configurations taking turns, ROUNDS times; the medians are
printed with the speed-up over the one-process baseline, its fraction of the number of cores, and the sweep
machinery's overhead on one core: once per sweep (the server process and its imports, the worker) from a sweep of
one backtest against that backtest alone, and per run (handing over parameters and results) from the rest.

  .venv/bin/python bench/sweep_bench.py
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
EXAMPLES = HERE.parent / "examples"
GRID = {"fast": [5, 10, 15, 20, 30, 40, 50, 60], "slow": [90, 120, 180, 240]}
ROUNDS = 3
BEGIN, END = "2024-01-01", "2024-01-08"


def backtest_setup(points):
    """The swap trend module, the grid of `points` (all of GRID, or 1) and the backtest options."""
    sys.path.insert(0, str(EXAMPLES))
    import swap_trend

    # The whole grid, or its first point alone.
    wanted = GRID if points > 1 else {name: values[:1] for name, values in GRID.items()}
    grid = {**wanted, **{name: [value] for name, value in swap_trend.PARAMS.items() if name not in GRID}}
    options = dict(cash=0, margin=1000, history_size=max(GRID["slow"]))
    return swap_trend, grid, options


def timed_sweep(workdir, points):
    from zarn import sweep

    swap_trend, grid, options = backtest_setup(points)
    started = time.perf_counter()
    table = sweep(swap_trend.SwapTrend, grid, begin=BEGIN, end=END, symbols=swap_trend.SYMBOLS,
                  workdir=workdir, progress=False, **options)
    seconds = time.perf_counter() - started
    assert table.num_rows == points and table.column("error").null_count == points, table.column("error")
    return seconds


def timed_one_process(workdir, points):
    from zarn.research.parameter_sweep import QUIET
    from zarn.research.grid import parameter_sets
    from zarn.research.worker import Task, run_task

    swap_trend, grid, options = backtest_setup(points)
    started = time.perf_counter()
    for params in parameter_sets(grid, None):
        outcome = run_task(Task(swap_trend.SwapTrend, params, BEGIN, END, swap_trend.SYMBOLS,
                                workdir, {**options, "log_level": QUIET}))
        assert outcome.error is None, outcome.error
    return time.perf_counter() - started


def measure(kind, cores, points, workdir):
    """Seconds of one configuration, in a child process pinned to the first `cores` cores."""
    code = (f"import os, sys; os.sched_setaffinity(0, {sorted(os.sched_getaffinity(0))[:cores]!r}); "
            f"sys.path.insert(0, {str(HERE)!r}); import sweep_bench; "
            f"print(sweep_bench.timed_{kind}({workdir!r}, {points}))")
    done = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True)
    return float(done.stdout.split()[-1])


def main():
    from zarn.data.sample_workdir import prepare_sample_workdir

    every = len(os.sched_getaffinity(0))
    counts = sorted({count for count in (1, 2, 4, every) if count <= every})
    points = len(GRID["fast"]) * len(GRID["slow"])
    configurations = [("one_process", 1, points), ("one_process", 1, 1), ("sweep", 1, 1)]
    configurations += [("sweep", count, points) for count in counts]
    with tempfile.TemporaryDirectory() as workdir:
        prepare_sample_workdir(workdir, end=END)
        runs = {configuration: [] for configuration in configurations}
        for _ in range(ROUNDS):
            for configuration, seconds in runs.items():
                seconds.append(measure(*configuration, workdir))
    median = {configuration: statistics.median(seconds) for configuration, seconds in runs.items()}
    baseline = median[("one_process", 1, points)]
    print(f"{points} backtests, a week x 2 swaps each; median of {ROUNDS} rounds; {every} usable cores, load "
          f"average {os.getloadavg()[0]:.1f} at the end")
    print(f"one after another in one process   {baseline:7.2f} s  ({baseline / points * 1000:.0f} ms a backtest)")
    for count in counts:
        seconds = median[("sweep", count, points)]
        speedup = baseline / seconds
        # Each round's sweep against the baseline of the same round: the spread the machine's load makes.
        rounds = sorted(alone / swept for alone, swept in zip(runs[("one_process", 1, points)],
                                                              runs[("sweep", count, points)]))
        print(f"sweep on {count:2d} core(s)                {seconds:7.2f} s  speed-up {speedup:5.2f}x  "
              f"= {speedup / count:.2f} x cores  (rounds {rounds[0] / count:.2f}-{rounds[-1] / count:.2f})")
    once = median[("sweep", 1, 1)] - median[("one_process", 1, 1)]
    per_run = (median[("sweep", 1, points)] - baseline - once) / (points - 1)
    print(f"sweep overhead on 1 core           {once * 1000:7.0f} ms once per sweep, {per_run * 1000:.1f} ms a run")


if __name__ == "__main__":
    sys.exit(main())
