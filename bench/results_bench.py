"""Results, side by side with a baseline build of the toolkit: what the `Recorder` adds to a run, what `stats()`
costs on a one-day run, and what the four tables and the sheet of a year with 100,000 fills cost cold.

  .venv/bin/python bench/results_bench.py --baseline /work/wt/results-base/python [--minutes N]

Each implementation runs in a process of its own (the baseline's `python` folder first on the path, with a
`zarn/__core` built beside it), over the same candle files of four instruments, and prints medians; this process
prints both and their ratios.

- Recorder: two strategies over `--minutes` minutes (a year by default), each run bare and with a recorder, and
  with a recorder followed by its `recording()` (what a recorder has left to read once the run is over). Idle
  does nothing (the recorder's dearest case, since the run itself costs little per minute); Hourly fills an order
  every hour per instrument and holds a position every other hour.
- stats: `stats()` of a fresh copy of a one-day recording of the Hourly strategy, nothing worked out yet.
- Year: a year of 525,600 minutes in which each instrument fills every 21 minutes (100,000 fills); the
  recording, `equity_table`, `fills_table`, `trades_table`, `price_table` and `stats`, on a fresh copy.
"""

import argparse
import json
import os
import pickle
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BENCH = os.path.dirname(os.path.abspath(__file__))
BEGIN = "2024-01-01 00:00"
BEGIN_NS = 1704038400 * 10**9
YEAR = 525_600
REPEATS = 5  # a shared machine's load moves single runs by a tenth and more


def measure(minutes):
    """Runs in the measured process: every figure of one implementation, as a dict of seconds."""
    os.environ.pop("ZARN_CHECK_REFRESH", None)
    sys.path.insert(0, BENCH)
    from candle_data import candle_path, write_candles
    from zarn import (Backtest, Codes, Context, Direction, LogLevel, Recorder, Side, Strategy, Timer,
                      equity_table, fills_table, price_table, stats, trades_table)

    codes = [Codes.HYPE, Codes.BTC_SWAP, Codes.ETH_SWAP, Codes.SOL_SWAP]

    class Idle(Strategy):
        """Every hook does nothing."""

    class Every(Strategy):
        """Every `period` minutes, per instrument: buys one when flat and sells what it holds otherwise, with
        limits that fill at the next minute's open."""

        period = 60

        def __on_timer__(self, timer):
            context = self.context
            if timer != Timer.Minutely or (context.time.hour * 60 + context.time.minute) % self.period:
                return
            for code in codes:
                long = context.symbols[code].position.long
                if long.size.total:
                    context.place_order(code, Direction.Long, Side.Sell, long.size.avail, 1)
                else:
                    context.place_order(code, Direction.Long, Side.Buy, 1, 1000)

    class Hourly(Every):
        period = 60

    class Often(Every):
        period = 21

    def run(strategy, recorder, steps, *, recording=False):
        end = Context.nanos_to_time(BEGIN_NS + (steps - 1) * 60 * 10**9)
        factory = recorder.attach(strategy) if recorder else strategy
        backtest = Backtest(factory, None, BEGIN, f"{end:%Y-%m-%d %H:%M}",
                            [(code, "0.0005", "0.0002", 1) for code in codes], cash=10**6, margin=10**6,
                            history_size=0, log_level=(LogLevel.Warn, LogLevel.Warn))
        started = time.perf_counter()
        backtest.launche()
        if recording:
            recorder.recording()
        return time.perf_counter() - started

    root = tempfile.mkdtemp()
    try:
        os.chdir(root)
        source = write_candles(root, codes[0], BEGIN_NS, max(minutes, YEAR))
        for code in codes[1:]:
            path = candle_path(root, code)
            path.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(source, path)
        found = {}
        for strategy in (Idle, Hourly):
            bare = [run(strategy, None, minutes) for _ in range(REPEATS)]
            recorded = [run(strategy, Recorder(), minutes) for _ in range(REPEATS)]
            read = [run(strategy, Recorder(), minutes, recording=True) for _ in range(REPEATS)]
            found[f"{strategy.__name__} run, bare"] = statistics.median(bare)
            found[f"{strategy.__name__} run, recorded"] = statistics.median(recorded)
            found[f"{strategy.__name__} run, recorded, then recording()"] = statistics.median(read)
        day = Recorder()
        run(Hourly, day, 1440)
        kept = pickle.dumps(day.recording())
        copies = [pickle.loads(kept) for _ in range(50)]
        timings = []
        for copy in copies:
            started = time.perf_counter()
            stats(copy)
            timings.append(time.perf_counter() - started)
        found["stats of a day"] = statistics.median(timings)
        year = Recorder()
        run(Often, year, YEAR)
        kept = pickle.dumps(year.recording())
        timings, fills = [], 0
        for _ in range(REPEATS):
            copy = pickle.loads(kept)
            started = time.perf_counter()
            equity_table(copy), trades_table(copy), stats(copy), price_table(copy, codes[0])
            fills = fills_table(copy).num_rows
            timings.append(time.perf_counter() - started)
        found[f"year of {fills} fills: four tables and the sheet"] = statistics.median(timings)
        return found
    finally:
        os.chdir(BENCH)
        shutil.rmtree(root)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--baseline", required=True, help="the baseline's python folder, with zarn/__core built")
    parser.add_argument("--minutes", type=int, default=YEAR)
    parser.add_argument("--measure", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.measure:
        print(json.dumps(measure(args.minutes)))
        return 0
    results = {}
    for name, path in (("baseline", args.baseline), ("this", None)):
        env = dict(os.environ)
        if path:
            env["PYTHONPATH"] = os.pathsep.join(filter(None, [path, env.get("PYTHONPATH")]))
        done = subprocess.run([sys.executable, __file__, "--baseline", args.baseline, "--minutes", str(args.minutes),
                               "--measure"], env=env, capture_output=True, text=True, check=True)
        results[name] = json.loads(done.stdout.strip().splitlines()[-1])
    base, this = results["baseline"], results["this"]
    print(f"{args.minutes} minutes, 4 instruments, medians of {REPEATS} (stats: of 50)")
    print(f"{'':52s} {'baseline':>10s} {'this':>10s} {'this/base':>9s}")
    for key in this:
        print(f"{key:52s} {base.get(key, float('nan')):10.4f} {this[key]:10.4f} {this[key] / base.get(key, 1):9.2f}")
    for strategy in ("Idle", "Hourly"):
        for name, figures in results.items():
            bare = figures[f"{strategy} run, bare"]
            added = figures[f"{strategy} run, recorded"] / bare - 1
            read = figures.get(f"{strategy} run, recorded, then recording()", float("nan")) / bare - 1
            print(f"recorder adds to the {strategy} run ({name}): {100 * added:+.1f}%, with its recording() "
                  f"{100 * read:+.1f}%")
    return 0


if __name__ == "__main__":
    sys.exit(main())
