"""Sweep scaling: the swap trend example (a moving-average crossover on two swaps, synthetic sample candles) over
two grids, 100 points of 100,000 minutes each and 400 points of one day each, run by `zarn.sweep` with its
default pool and with a plain `concurrent.futures.ProcessPoolExecutor` of as many processes, side by side, on 1,
2, 4, 8 and all the cores of this machine. The baseline is the same backtests one after another in one process
(through the worker's own function, statistics included); for the long grid it is timed on one point in ten, the
grid's diagonal (each window length once), and scaled to the grid. Every figure is taken in a fresh process
pinned to its cores. Printed per core count: the seconds, the speed-up over the baseline divided by the cores
(1.00 is perfect), and the default pool's time against the plain executor's; then the fixed start-up of a sweep beyond its first run: a sweep of one point
against that point run alone in a fresh process, and the same for a second sweep of one process against a
second run; and a one-day point re-using the candle windows of the point before, as a worker does, against
reading them. The start-up is also timed from the start of a fresh process on all cores, imports included: the
workers' server starts when the sweep is imported, so its imports overlap the caller's.

  .venv/bin/python bench/sweep_bench.py [--grids long,day] [--cores 1,2,4,8,15] [--rounds 1]

Another build's package first on PYTHONPATH (its processes inherit it) gives that build's figures.

Run the many-core parts briefly on a shared machine, and say so beside the figures.
"""

import argparse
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
BEGIN = "2024-01-01"
GRIDS = {
    # name: (end, fast windows, slow windows, every how many points the baseline times)
    "long": ("2024-03-10 10:40", [5, 10, 15, 20, 25, 30, 40, 50, 60, 75], [90, 100, 110, 120, 135, 150, 165, 180, 210,
                                                                            240], 10),
    "day": ("2024-01-02", [5 + 3 * step for step in range(20)], [90 + 7 * step for step in range(20)], 1),
}
DATA_END = "2024-03-11"


def backtest_setup(grid_name, points=None):
    """The swap trend module, the parameter sets of the grid (its first `points` alone when given), the end and
    the backtest options."""
    sys.path.insert(0, str(EXAMPLES))
    import swap_trend
    from zarn.research.grid import parameter_sets

    end, fast, slow, _ = GRIDS[grid_name]
    fixed = {name: [value] for name, value in swap_trend.PARAMS.items() if name not in ("fast", "slow")}
    sets = parameter_sets({"fast": fast, "slow": slow, **fixed}, None)
    options = dict(cash=0, margin=1000, history_size=max(slow))
    return swap_trend, sets if points is None else sets[:points], end, options


def timed_second_sweep(workdir):
    """Seconds of a one-point sweep of the day grid after a first one in the same process."""
    timed_sweep(workdir, "day", "default", 1)
    return timed_sweep(workdir, "day", "default", 1)


def timed_second_run(workdir):
    """Seconds of the day grid's first point run alone after a first run in the same process."""
    timed_one_process(workdir, "day", 1)
    return timed_one_process(workdir, "day", 1)


def quiet():
    """The sweep's log thresholds, without importing the sweep: that would start its workers' server, whose imports
    would then take the one-process baseline's core."""
    from zarn import LogLevel

    return LogLevel.Warn, LogLevel.Warn


def timed_sweep(workdir, grid_name, pool, points=None):
    from concurrent.futures import ProcessPoolExecutor

    from zarn import sweep
    from zarn.research.pool import usable_cores

    swap_trend, sets, end, options = backtest_setup(grid_name, points)
    started = time.perf_counter()
    executor = ProcessPoolExecutor(min(usable_cores(), len(sets))) if pool == "plain" else None
    try:
        table = sweep(swap_trend.SwapTrend, sets, begin=BEGIN, end=end, symbols=swap_trend.SYMBOLS,
                      workdir=workdir, progress=False, executor=executor, **options)
    finally:
        if executor is not None:
            executor.shutdown()
    seconds = time.perf_counter() - started
    assert table.column("error").null_count == len(sets), table.column("error")
    return seconds


def timed_one_process(workdir, grid_name, points=None):
    """Seconds of the baseline's points one after another, scaled to the whole grid (or to `points`)."""
    from zarn.research.worker import Task, run_task

    swap_trend, sets, end, options = backtest_setup(grid_name, points)
    sample = sampled(sets, 1 if points is not None else GRIDS[grid_name][3])
    started = time.perf_counter()
    for params in sample:
        outcome = run_task(Task(swap_trend.SwapTrend, params, BEGIN, end, swap_trend.SYMBOLS, workdir,
                                {**options, "log_level": quiet()}))
        assert outcome.error is None, outcome.error
    return (time.perf_counter() - started) * len(sets) / len(sample)


def sampled(sets, every):
    """One set in `every`, on the grid's diagonal: with as many slow windows as `every`, each fast window and each
    slow one once, where every `every`-th set in a row would hold one slow window alone."""
    return [sets[step * every + step % every] for step in range(len(sets) // every)]


def timed_day_points(workdir, reuse):
    """Seconds a point of the day grid takes one after another in one process, reading its candle windows or
    re-using those of the point before (as a worker does)."""
    from zarn.research.worker import Task, run_task

    swap_trend, sets, end, options = backtest_setup("day", 41)
    options = {**options, "log_level": quiet(), "reuse_candles": reuse}
    run_task(Task(swap_trend.SwapTrend, sets[0], BEGIN, end, swap_trend.SYMBOLS, workdir, options))
    started = time.perf_counter()
    for params in sets[1:]:
        assert run_task(Task(swap_trend.SwapTrend, params, BEGIN, end, swap_trend.SYMBOLS, workdir,
                             options)).error is None
    return (time.perf_counter() - started) / (len(sets) - 1)


def measure_from_start(call, cores, workdir):
    """Seconds a child process pinned to the first `cores` cores takes from its start to the end of `call`, its
    imports included."""
    started = time.perf_counter()
    measure(call, cores, workdir)
    return time.perf_counter() - started


def measure(call, cores, workdir):
    """Seconds `call` (a call of a timed_ function of this module, as text) takes in a child process pinned to
    the first `cores` cores."""
    code = (f"import os, sys; os.sched_setaffinity(0, {sorted(os.sched_getaffinity(0))[:cores]!r}); "
            f"sys.path.insert(0, {str(HERE)!r}); import sweep_bench; print(sweep_bench.{call})")
    done = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True, cwd=workdir)
    return float(done.stdout.split()[-1])


def main():
    parser = argparse.ArgumentParser()
    every = len(os.sched_getaffinity(0))
    parser.add_argument("--grids", default="long,day")
    parser.add_argument("--cores", default=",".join(str(count) for count in sorted({1, 2, 4, 8, every})
                                                    if count <= every))
    parser.add_argument("--rounds", type=int, default=1)
    args = parser.parse_args()
    counts = [int(count) for count in args.cores.split(",")]
    from zarn.data.sample_workdir import prepare_sample_workdir

    with tempfile.TemporaryDirectory() as workdir:
        prepare_sample_workdir(workdir, end=DATA_END)
        print(f"{every} usable cores; load average {os.getloadavg()[0]:.1f} at the start; median of {args.rounds} "
              f"round(s)")
        for grid_name in args.grids.split(","):
            runs = {}
            for _ in range(args.rounds):
                runs.setdefault("baseline", []).append(measure(f"timed_one_process({workdir!r}, {grid_name!r})", 1,
                                                               workdir))
                for count in counts:
                    for pool in ("default", "plain"):
                        runs.setdefault((count, pool), []).append(measure(
                            f"timed_sweep({workdir!r}, {grid_name!r}, {pool!r})", count, workdir))
            median = {key: statistics.median(seconds) for key, seconds in runs.items()}
            baseline = median["baseline"]
            points = len(backtest_setup(grid_name)[1])
            print(f"{grid_name} grid: {points} points to {GRIDS[grid_name][0]}; one after another in one process "
                  f"{baseline:.2f} s ({baseline / points * 1000:.0f} ms a point)")
            for count in counts:
                default, plain = median[(count, "default")], median[(count, "plain")]
                print(f"  {count:2d} core(s)  default pool {default:7.2f} s = {baseline / default / count:.2f} a core"
                      f"   plain executor {plain:7.2f} s = {baseline / plain / count:.2f} a core   default/plain "
                      f"{default / plain:.2f}")
        single = statistics.median(measure(f"timed_sweep({workdir!r}, 'day', 'default', 1)", 1, workdir)
                                   for _ in range(3))
        alone = statistics.median(measure(f"timed_one_process({workdir!r}, 'day', 1)", 1, workdir) for _ in range(3))
        print(f"fixed start-up of a sweep beyond its first run (a one-day point, fresh processes): "
              f"{(single - alone) * 1000:.0f} ms ({single:.3f} s against {alone:.3f} s)")
        single = statistics.median(measure_from_start(f"timed_sweep({workdir!r}, 'day', 'default', 1)", every,
                                                      workdir) for _ in range(3))
        alone = statistics.median(measure_from_start(f"timed_one_process({workdir!r}, 'day', 1)", every, workdir)
                                  for _ in range(3))
        print(f"the same from the start of the process, imports included, on all cores: {(single - alone) * 1000:.0f} "
              f"ms ({single:.3f} s against {alone:.3f} s)")
        again = statistics.median(measure(f"timed_second_sweep({workdir!r})", 1, workdir) for _ in range(3))
        alone_again = statistics.median(measure(f"timed_second_run({workdir!r})", 1, workdir) for _ in range(3))
        print(f"the same for a later sweep of the process (its server started): {(again - alone_again) * 1000:.0f} ms "
              f"({again:.3f} s against {alone_again:.3f} s)")
        fresh = statistics.median(measure(f"timed_day_points({workdir!r}, False)", 1, workdir) for _ in range(3))
        reused = statistics.median(measure(f"timed_day_points({workdir!r}, True)", 1, workdir) for _ in range(3))
        print(f"a one-day point re-using its candle windows, as a worker does: {reused * 1000:.1f} ms against "
              f"{fresh * 1000:.1f} ms reading them ({reused / fresh:.2f}x)")


if __name__ == "__main__":
    sys.exit(main())
