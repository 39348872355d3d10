"""Waiting stops: what 10,000 of them on one instrument cost per step while no price reaches them, and what placing
and cancelling one costs beside a limit order, side by side in one run.

  PYTHONPATH=<your install of zarn> .venv/bin/python bench/stop_orders_bench.py

Stepping: `launche()` over 200,000 minutes of one swap whose opening prices stay between 90 and 110, every hook a C
function so that the engine's own work is what is timed, in four cases: no order; 10,000 waiting stops (half sell
stops triggering at 1 to 50, half buy stops at 200 to 250); one resting limit buy at 50; the limit and the stops.
Prints the medians and what the stops add per step to each baseline.

Entry: a round trip of place and cancel from Python, a limit buy at 50 against a sell stop triggering at 50, on the
same instrument with no other order and with the 10,000 waiting stops. Prints ns per round trip and stop ÷ limit.
"""

import os
import statistics
import sys
import tempfile
import time
from decimal import Decimal

os.environ.pop("ZARN_CHECK_REFRESH", None)

from candle_data import write_candles  # noqa: E402
from zarn import Backtest, Codes, Direction, LogLevel, Side  # noqa: E402

STEPS = 200_000
BEGIN = "2024-01-01 00:00"
END = "2024-05-18 21:19"  # 199,999 minutes after BEGIN
BEGIN_NS = 1704038400 * 10**9
CODE = Codes.BTC_SWAP
STOPS = 10_000
REPEATS = 5
ROUND_TRIPS = 20_000
SIZE = Decimal("0.01")


class BuiltinHooks:
    """Every hook a C function; the context is kept in `contexts`, so orders can be placed before the run."""

    def __init__(self):
        for name in ("__on_inject_backtest__", "__on_init__", "__on_stop__", "__on_candle__", "__on_backtest_tick__",
                     "__on_timer__", "__on_position__", "__on_order__", "__on_cash__", "__on_margin__"):
            setattr(self, name, bool)
        self.__on_history_candle__ = slice
        self.contexts = []
        self.__on_inject_context__ = self.contexts.append


def new_backtest():
    """A backtest and its context, with a margin large enough for every order of the bench."""
    made = []

    class Hooks(BuiltinHooks):
        def __init__(self):
            super().__init__()
            made.append(self)

    backtest = Backtest(Hooks, None, BEGIN, END, [(CODE, "0.0005", "0.0002", 10)], margin=10**9, history_size=0,
                        log_level=(LogLevel.Warn, LogLevel.Warn))
    return backtest, made[0].contexts[0]


def place_stops(context):
    for k in range(STOPS // 2):
        low, high = Decimal(1 + k % 50), Decimal(200 + k % 50)
        assert context.place_stop_order(CODE, Direction.Long, Side.Sell, SIZE, low)[0]
        assert context.place_stop_order(CODE, Direction.Long, Side.Buy, SIZE, high)[0]


def place_limit(context):
    assert context.place_order(CODE, Direction.Long, Side.Buy, SIZE, 50)[0]


CASES = {
    "no order": (),
    "10,000 waiting stops": (place_stops,),
    "1 resting limit": (place_limit,),
    "1 resting limit and the stops": (place_limit, place_stops),
}


def step_run(setup):
    backtest, context = new_backtest()
    for place in setup:
        place(context)
    started = time.perf_counter_ns()
    backtest.launche()
    elapsed = time.perf_counter_ns() - started
    assert backtest.offset == STEPS
    # No stop triggered and the limit never filled: every order is still there.
    assert len(context.symbols[CODE].position.orders) == sum(STOPS if place is place_stops else 1 for place in setup)
    return elapsed


def round_trips(context, place):
    cancel = context.cancel_order
    started = time.perf_counter_ns()
    for _ in range(ROUND_TRIPS):
        ok, order, _ = place()
        cancel(CODE, order.id)
    return (time.perf_counter_ns() - started) / ROUND_TRIPS


def entry_costs(with_stops):
    _, context = new_backtest()
    if with_stops:
        place_stops(context)
    limit = lambda: context.place_order(CODE, Direction.Long, Side.Buy, SIZE, 50)  # noqa: E731
    stop = lambda: context.place_stop_order(CODE, Direction.Long, Side.Sell, SIZE, 50)  # noqa: E731
    round_trips(context, limit), round_trips(context, stop)  # warm up
    limits, stops = [], []
    for _ in range(REPEATS):
        limits.append(round_trips(context, limit))
        stops.append(round_trips(context, stop))
    return statistics.median(limits), statistics.median(stops)


def main():
    with tempfile.TemporaryDirectory() as root:
        os.chdir(root)
        write_candles(root, CODE, BEGIN_NS, STEPS)
        step_run(())  # warm up
        runs = {name: [] for name in CASES}
        for _ in range(REPEATS):
            for name, setup in CASES.items():
                runs[name].append(step_run(setup))
    per_step = {name: statistics.median(times) / STEPS for name, times in runs.items()}
    print(f"{STEPS} steps, one swap, builtin hooks, medians of {REPEATS}")
    for name, ns in per_step.items():
        print(f"  {name:32s} {ns:8.1f} ns/step")
    print(f"  stops add to no order            {per_step['10,000 waiting stops'] - per_step['no order']:8.1f} ns/step")
    added = per_step["1 resting limit and the stops"] - per_step["1 resting limit"]
    print(f"  stops add to a resting limit     {added:8.1f} ns/step")

    print(f"place and cancel from Python, {ROUND_TRIPS} round trips, medians of {REPEATS}")
    for with_stops in (False, True):
        limit_ns, stop_ns = entry_costs(with_stops)
        where = f"beside {STOPS:,} waiting stops" if with_stops else "alone"
        print(f"  {where:28s} limit {limit_ns:7.0f} ns  stop {stop_ns:7.0f} ns  stop / limit {stop_ns / limit_ns:5.2f}")


if __name__ == "__main__":
    sys.exit(main())
