"""Memory over 200 runs in one process: a day's backtest through the sweep worker's own function (recorder and
statistics included), by strategies that keep about 5 MiB on `self` each run, as a Python list, a numpy array or
the history batch (Arrow). Each kind runs in fresh processes three ways side by side: as a notebook re-running a
cell does (the engine's rule alone decides when to collect), as a sweep worker does (its memory settled at its
start, and its own rule after each run), and with `gc.collect()` after every run, the most a finished backtest
freeing all it held at once could give. Then the same strategy as a script's own loop runs it, bare backtests
dropped one after the other (the engine's rule alone), beside that loop with `gc.collect()` after every run, a
notebook's objects not frozen. Printed: resident MiB after run 20 and run 200, the growth between them, and the
time a run takes against its collecting baseline.

  .venv/bin/python bench/worker_memory_bench.py [--baseline PATH]

With `--baseline`, a folder holding another build of zarn (its `python` folder with `zarn/__core` built beside it),
each measure also runs with that build first on the module path, right after this build's, and the two lines are
printed one above the other, with the time a run takes this ÷ baseline.
"""

import argparse
import gc
import os
import subprocess
import sys
import tempfile
import time

os.environ.pop("ZARN_CHECK_REFRESH", None)

HERE = os.path.dirname(os.path.abspath(__file__))
BEGIN_NS = 1704038400 * 10**9  # 2024-01-01 00:00 +08:00
HISTORY = 100_000  # minutes before the run: a kept batch of about 5.6 MiB
RUNS, FIRST = 200, 20
KINDS = ("list", "numpy", "arrow")


def write_files(root):
    from candle_data import write_candles
    from zarn import Codes

    write_candles(root, Codes.BTC_SWAP, BEGIN_NS, HISTORY + 2 * 1440)


def keeper():
    import numpy as np

    from zarn import Strategy

    class Keeping(Strategy):
        def __on_init__(self, params):
            super().__on_init__(params)
            if params["kind"] == "list":
                self.kept = [float(number) for number in range(220_000)]
            elif params["kind"] == "numpy":
                self.kept = np.ones(700_000)

        def __on_history_candle__(self, code, candles):
            if self.params["kind"] == "arrow":
                self.kept = candles

    return Keeping


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


# Each mode's label, and the mode whose time a run its own is set against.
MODES = {"notebook": ("as a notebook (the engine's rule)", "collecting"),
         "worker": ("as a sweep worker", "collecting"),
         "collecting": ("gc.collect() after each run", "collecting"),
         "loop": ("a loop of bare backtests (engine's rule)", "loop-collecting"),
         "loop-collecting": ("the loop, gc.collect() after each run", "loop-collecting")}


def bare_run(strategy, kind):
    """One backtest as a script's own loop makes it: no recorder, no statistics, dropped once run."""
    from zarn import Backtest, Codes
    from zarn.research.parameter_sweep import QUIET

    Backtest(strategy, {"kind": kind}, "2024-03-11 00:00", "2024-03-12 00:00", [(Codes.BTC_SWAP, "0", "0", 10)],
             history_size=HISTORY, log_level=QUIET, reuse_candles=True).launche()


def measure(kind, mode):
    """(resident bytes after run FIRST, after run RUNS, seconds a run) of RUNS runs of `kind` in this process."""
    from zarn import Codes
    from zarn.research.lanes import Collector, settle_memory
    from zarn.research.parameter_sweep import QUIET
    from zarn.research.worker import Task, run_task

    strategy = keeper()
    task = Task(strategy, {"kind": kind}, "2024-03-11 00:00", "2024-03-12 00:00", [(Codes.BTC_SWAP, "0", "0", 10)],
                os.getcwd(), {"history_size": HISTORY, "log_level": QUIET})
    run_task(task)  # the imports of a first run
    if mode in ("worker", "collecting"):
        settle_memory()
    collector = Collector()
    readings, started = [], time.perf_counter()
    for run in range(1, RUNS + 1):
        if mode.startswith("loop"):
            bare_run(strategy, kind)
        else:
            outcome = run_task(task)
            assert outcome.error is None, outcome.error
        if mode == "worker":
            collector.after_run()
        elif mode.endswith("collecting"):
            gc.collect()
        if run in (FIRST, RUNS):
            readings.append(resident_bytes())
    return readings[0], readings[1], (time.perf_counter() - started) / RUNS


def measured(kind, mode, root, path=None):
    """`measure(kind, mode)` in a new process working in `root`, with `path` first on the module path when given."""
    env = dict(os.environ)
    if path:
        env["PYTHONPATH"] = os.pathsep.join(filter(None, [path, env.get("PYTHONPATH")]))
    code = (f"import sys; sys.path.insert(0, {HERE!r}); import worker_memory_bench as bench; "
            f"print(*bench.measure({kind!r}, {mode!r}))")
    done = subprocess.run([sys.executable, "-c", code], cwd=root, env=env, check=True, capture_output=True,
                          text=True)
    first, last, seconds = done.stdout.split()
    return int(first), int(last), float(seconds)


def line(kind, mode, build, figures):
    first, last, seconds = figures[mode]
    label, against = MODES[mode]
    return (f"{kind:6s} {label:41s} {build:8s} {first / 2**20:5.0f} -> {last / 2**20:5.0f}  growth "
            f"{(last - first) / 2**20:+6.1f} MiB  {seconds * 1000:6.1f} ms a run ({seconds / figures[against][2]:.2f}x)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--baseline", help="a folder holding the baseline build of zarn")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as root:
        subprocess.run([sys.executable, "-c", f"import sys; sys.path.insert(0, {HERE!r}); "
                        f"import worker_memory_bench; worker_memory_bench.write_files({root!r})"], check=True)
        print(f"{RUNS} one-day runs in one worker, each keeping about 5 MiB; resident MiB after run {FIRST} and "
              f"run {RUNS}; time a run against the same runs with gc.collect() after each, in the same build")
        for kind in KINDS:
            builds = {"this": {mode: measured(kind, mode, root) for mode in MODES}}
            if args.baseline:
                builds["baseline"] = {mode: measured(kind, mode, root, args.baseline) for mode in MODES}
            for mode in MODES:
                for build, figures in builds.items():
                    print(line(kind, mode, build, figures))
                if args.baseline:
                    ratio = builds["this"][mode][2] / builds["baseline"][mode][2]
                    print(f"{'':57s}time a run this / baseline {ratio:.2f}")


if __name__ == "__main__":
    sys.exit(main())
