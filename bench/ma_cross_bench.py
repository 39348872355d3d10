"""A strategy that works: a moving-average crossover on one swap over 100,000 minutes. Every minute it reads the
instrument's last price and updates a fast and a slow moving average; when the fast one crosses the slow one it
turns its position around with a limit order that fills at the next minute's open. Prints zarn's whole
`launche()` beside the floor (a plain Python loop making the same tick and timer calls) plus the strategy's own
Python time measured alone (the same decision code over the very Decimals zarn handed it in a first run, with no
engine), and the ratio zarn ÷ (floor + strategy alone).

  PYTHONPATH=<your install of zarn> .venv/bin/python bench/ma_cross_bench.py

ZARN_CHECK_REFRESH is dropped.
"""

import collections
import os
import statistics
import sys
import tempfile
import time
from decimal import Decimal

os.environ.pop("ZARN_CHECK_REFRESH", None)

from candle_data import write_candles  # noqa: E402
from step_bench import BEGIN, BEGIN_NS, END, STEPS, floor, timer_plan  # noqa: E402
from zarn import Backtest, Codes, Direction, Side, Strategy, Timer  # noqa: E402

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


class CrossoverStrategy(Strategy):
    """Turns a long of 1 into a short of 1 and back at each crossing; the orders reach past the price, so they fill
    at the next open."""

    def __on_init__(self, params):
        self.decide = Crossover()
        self.held = 0
        self.symbol = self.context.symbols[CODE]  # a live view: it shows each minute's price

    def __on_timer__(self, timer):
        if timer != Timer.Minutely:
            return
        price = self.symbol.last_price
        signal = self.decide.feed(price)
        if signal == 0:
            return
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


def main():
    plan = timer_plan()
    with tempfile.TemporaryDirectory() as root:
        os.chdir(root)
        write_candles(root, CODE, BEGIN_NS, STEPS)
        zarn_run(RecordingCrossover)
        prices = RecordingCrossover.prices
        floors, alones, runs = [], [], []
        for _ in range(REPEATS):
            floors.append(floor(plan))
            alone, crossings = strategy_alone(prices)
            alones.append(alone)
            runs.append(zarn_run())
    floor_ms, alone_ms, zarn_ms = (statistics.median(x) / 1e6 for x in (floors, alones, runs))
    print(f"{STEPS} minutes, moving averages {FAST}/{SLOW}, {crossings} crossings, medians of {REPEATS}")
    print(f"floor (plain Python hook calls)   {floor_ms:8.1f} ms")
    print(f"strategy code alone               {alone_ms:8.1f} ms")
    print(f"zarn launche()                    {zarn_ms:8.1f} ms")
    print(f"zarn / (floor + strategy alone)   {zarn_ms / (floor_ms + alone_ms):8.2f}x   (aim <= 1.3x)")


if __name__ == "__main__":
    sys.exit(main())
