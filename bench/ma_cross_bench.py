"""A strategy that works: a moving-average crossover on one swap over 100,000 minutes. Every minute it reads the
instrument's last price and updates a fast and a slow moving average; when the fast one crosses the slow one it
turns its position around with a limit order that fills at the next minute's open. Prints zarn's whole
`launche()` beside the floor (a plain Python loop making the same tick and timer calls) plus the strategy's own
Python time measured alone (the same decision code over the very Decimals zarn handed it in a first run, with no
engine), and the ratio zarn ÷ (floor + strategy alone).

Then the same crossover written with `Strategy.indicator` (the two averages of the finished minutes' closes,
computed once over the table as the crossings themselves; each minute's tick reads the last finished minute's),
beside the hand-written one: the ratio hand-written ÷ indicator. And the cost of one `Strategy.candles` call, the
first of a minute (a new slice) and a repeated one, beside pyarrow's own `RecordBatch.slice` of the same table.

  PYTHONPATH=<your install of zarn> .venv/bin/python bench/ma_cross_bench.py [--baseline PATH]

With `--baseline`, a folder holding another build of zarn (its `python` folder with `zarn/__core` built beside it,
or the site-packages it is installed in), each build runs in a process of its own, the baseline first on the path,
and the figures are printed side by side with their ratio this ÷ baseline.

ZARN_CHECK_REFRESH is dropped.
"""

import argparse
import collections
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from decimal import Decimal

import numpy as np

os.environ.pop("ZARN_CHECK_REFRESH", None)

from candle_data import write_candles  # noqa: E402
from step_bench import BEGIN, BEGIN_NS, END, STEPS, floor, timer_plan  # noqa: E402
from zarn import Backtest, Codes, Direction, Side, Strategy, Timer  # noqa: E402
from zarn.strategy.indicators import sma  # noqa: E402

CODE = Codes.BTC_SWAP
FAST, SLOW = 20, 120
SIZE = Decimal(1)
REPEATS = 5


class Crossover:
    """The decision code: moving averages of the prices it is fed; `feed` returns +1 or -1 on a crossing."""

    def __init__(self):
        self.fast = collections.deque(maxlen=FAST)
        self.slow = collections.deque(maxlen=SLOW)
        self.fast_sum = self.slow_sum = 0.0
        self.above = None

    def feed(self, price):
        price = float(price)
        if len(self.fast) == FAST:
            self.fast_sum -= self.fast[0]
        if len(self.slow) == SLOW:
            self.slow_sum -= self.slow[0]
        self.fast.append(price)
        self.slow.append(price)
        self.fast_sum += price
        self.slow_sum += price
        if len(self.slow) < SLOW:
            return 0
        above = self.fast_sum * SLOW > self.slow_sum * FAST
        crossed = self.above is not None and above != self.above
        self.above = above
        return (1 if above else -1) if crossed else 0


class Turning(Strategy):
    """Turns a long of 1 into a short of 1 and back at each crossing; the orders reach past the price, so they fill
    at the next open."""

    held = 0

    def turn(self, signal):
        price = self.context.symbols[CODE].last_price
        place = self.context.place_order
        if signal > 0:
            if self.held < 0:
                place(CODE, Direction.Short, Side.Buy, SIZE, price * 2)
            place(CODE, Direction.Long, Side.Buy, SIZE, price * 2)
        else:
            if self.held > 0:
                place(CODE, Direction.Long, Side.Sell, SIZE, price / 2)
            place(CODE, Direction.Short, Side.Sell, SIZE, price / 2)
        self.held = signal


class CrossoverStrategy(Turning):
    """The crossover by hand: the averages of the minutes' opening prices, updated every minute."""

    def __on_init__(self, params):
        self.decide = Crossover()
        self.symbol = self.context.symbols[CODE]  # a live view: it shows each minute's price

    def __on_timer__(self, timer):
        if timer != Timer.Minutely:
            return
        signal = self.decide.feed(self.symbol.last_price)
        if signal != 0:
            self.turn(signal)


def crossings(close):
    """For every row at once: +1 where the fast average of the closes crosses above the slow one, -1 where it
    crosses below, 0 elsewhere (and before the slow average has its first value)."""
    above = (sma(close, FAST) > sma(close, SLOW)).astype(np.int8)
    turns = np.zeros(len(close))
    turns[SLOW:] = np.diff(above[SLOW - 1:])
    return turns


class IndicatorCrossover(Turning):
    """The crossover with an indicator: the crossings of the averages of the finished minutes' closes, looked at in
    the hook called once a minute."""

    def __on_init__(self, params):
        self.crossings = self.indicator(crossings, "close")
        self.turns = 0

    def __on_backtest_tick__(self):
        try:
            signal = self.crossings[-1]
        except IndexError:  # the first minute: none has finished
            return
        if signal:
            self.turns += 1
            self.turn(signal)


class TimerOnly(Strategy):
    def __on_timer__(self, timer):
        if timer != Timer.Minutely:
            return


class CandlesOnce(Strategy):
    def __on_timer__(self, timer):
        if timer != Timer.Minutely:
            return
        self.candles(CODE)


class CandlesThrice(Strategy):
    def __on_timer__(self, timer):
        if timer != Timer.Minutely:
            return
        self.candles(CODE)
        self.candles(CODE)
        self.candles(CODE)


class RecordingCrossover(CrossoverStrategy):
    """The same strategy, also keeping every minute's price it was handed."""

    prices = []

    def __on_timer__(self, timer):
        if timer == Timer.Minutely:
            self.prices.append(self.symbol.last_price)
        super().__on_timer__(timer)


def zarn_run(strategy=CrossoverStrategy):
    backtest = Backtest(strategy, None, BEGIN, END, [(CODE, "0.00045", "0.00015", 10)], history_size=0,
                        cash=0, margin=10**6)
    started = time.perf_counter_ns()
    backtest.launche()
    return time.perf_counter_ns() - started


def strategy_alone(prices):
    """The decision code over the same prices, called the way the timer hook calls it, with nothing else."""
    decide = Crossover()
    feed = decide.feed
    started = time.perf_counter_ns()
    crossings = 0
    for price in prices:
        if feed(price):
            crossings += 1
    return time.perf_counter_ns() - started, crossings


def indicator_turns():
    """The crossings the indicator version traded on, from one more run."""
    made = []
    zarn_run(lambda: made.append(IndicatorCrossover()) or made[-1])
    return made[0].turns


def slice_alone():
    """pyarrow's own slice of a table like the run's, as many times as there are minutes."""
    import pyarrow.ipc as ipc

    from zarn.data.files import candle_path

    with ipc.open_file(str(candle_path(".", CODE))) as reader:
        batch = reader.read_all().combine_chunks().to_batches()[0]
    started = time.perf_counter_ns()
    for row in range(STEPS):
        batch.slice(0, row)
    return time.perf_counter_ns() - started


def measure():
    """The figures of this process's zarn, by name: milliseconds for runs, nanoseconds for one call."""
    plan = timer_plan()
    with tempfile.TemporaryDirectory() as root:
        os.chdir(root)
        write_candles(root, CODE, BEGIN_NS, STEPS)
        zarn_run(RecordingCrossover)
        prices = RecordingCrossover.prices
        floors, alones, runs, indicator_runs, timer_runs, once_runs, thrice_runs, slices = ([] for _ in range(8))
        for _ in range(REPEATS):
            floors.append(floor(plan))
            alone, crossings = strategy_alone(prices)
            alones.append(alone)
            runs.append(zarn_run())
            indicator_runs.append(zarn_run(IndicatorCrossover))
            timer_runs.append(zarn_run(TimerOnly))
            once_runs.append(zarn_run(CandlesOnce))
            thrice_runs.append(zarn_run(CandlesThrice))
            slices.append(slice_alone())
        turns = indicator_turns()
    floor_ms, alone_ms, zarn_ms, indicator_ms = (statistics.median(x) / 1e6
                                                 for x in (floors, alones, runs, indicator_runs))
    timer_ns, once_ns, thrice_ns, slice_ns = (statistics.median(x) / STEPS
                                              for x in (timer_runs, once_runs, thrice_runs, slices))
    return {
        "crossings": crossings, "turns": turns,
        "floor (plain Python hook calls), ms": floor_ms,
        "strategy code alone, ms": alone_ms,
        "zarn launche(), ms": zarn_ms,
        "zarn / (floor + strategy alone), x (aim <= 1.3)": zarn_ms / (floor_ms + alone_ms),
        "with self.indicator, ms": indicator_ms,
        "hand-written / with indicator, x (aim >= 2)": zarn_ms / indicator_ms,
        "self.candles, first in a minute, ns (aim <= 1000)": once_ns - timer_ns,
        "self.candles, again in a minute, ns (aim <= 1000)": (thrice_ns - once_ns) / 2,
        "pyarrow RecordBatch.slice alone, ns": slice_ns,
    }


def measured_in(path):
    """`measure()` in a new process, with `path` first on the module path when given."""
    env = dict(os.environ)
    if path:
        env["PYTHONPATH"] = os.pathsep.join(filter(None, [path, env.get("PYTHONPATH")]))
    done = subprocess.run([sys.executable, __file__, "--measure"], env=env, capture_output=True, text=True, check=True)
    return json.loads(done.stdout.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--baseline", help="a folder holding the baseline build of zarn")
    parser.add_argument("--measure", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.measure:
        figures = measure()
        print(json.dumps(figures))
        return 0
    builds = {"baseline": measured_in(args.baseline)} if args.baseline else {}
    builds["this"] = measured_in(None)
    this = builds["this"]
    print(f"{STEPS} minutes, moving averages {FAST}/{SLOW}, {this['crossings']} crossings "
          f"({this['turns']} with the indicator), medians of {REPEATS}")
    print(f"{'':52s}" + "".join(f"{name:>10s}" for name in builds) + ("  this/base" if args.baseline else ""))
    for key in this:
        if key in ("crossings", "turns"):
            continue
        row = "".join(f"{figures[key]:10.2f}" for figures in builds.values())
        ratio = f"{this[key] / builds['baseline'][key]:11.2f}" if args.baseline else ""
        print(f"{key:52s}{row}{ratio}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
