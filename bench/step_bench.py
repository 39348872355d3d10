"""Stepping: a backtest over 100,000 minutes whose hooks do nothing, beside the floor: a plain Python loop making
the same hook calls (tick, then the timers with the same Timer arguments) the same number of times. Prints the
totals, zarn ÷ floor with one instrument, and the cost each further instrument adds per step with 10 and 100. A
second baseline makes the same calls from C, as any native engine must.

  PYTHONPATH=<your install of zarn> .venv/bin/python bench/step_bench.py

zarn's figure is the whole `launche()`, candle loading included; every instrument reads the same file contents.
"""

import collections
import itertools
import os
import shutil
import statistics
import sys
import tempfile
import time

os.environ.pop("ZARN_CHECK_REFRESH", None)

from candle_data import candle_path, write_candles  # noqa: E402
from zarn import Backtest, Codes, Strategy, Timer  # noqa: E402

STEPS = 100_000
BEGIN = "2024-01-01 00:00"
END = "2024-03-10 10:39"  # 99,999 minutes after BEGIN
BEGIN_NS = 1704038400 * 10**9
INSTRUMENT_COUNTS = (1, 10, 100)
REPEATS = 5


class Idle(Strategy):
    """Every hook does nothing (the toolkit's base class)."""


def timer_plan():
    """Per step, the timers after Minutely: minute 0 adds Hourly, and minute 0 of hour 0 (+08:00) adds Daily."""
    plan = []
    for step in range(STEPS):
        minute, hour = step % 60, (step // 60) % 24
        plan.append(() if minute else (Timer.Hourly, Timer.Daily) if hour == 0 else (Timer.Hourly,))
    return plan


def floor(plan):
    strategy = Idle()
    tick, timer = strategy.__on_backtest_tick__, strategy.__on_timer__
    minutely = Timer.Minutely
    started = time.perf_counter_ns()
    for extra in plan:
        tick()
        timer(minutely)
        for kind in extra:
            timer(kind)
    return time.perf_counter_ns() - started


def floor_from_c(plan):
    """The same calls made from C (map and starmap) rather than from Python bytecode: the interpreter enters each
    hook the way an extension does, without the inlined Python-to-Python call the plain loop gets."""
    strategy = Idle()
    timers = [kind for extra in plan for kind in (Timer.Minutely, *extra)]
    started = time.perf_counter_ns()
    collections.deque(itertools.starmap(strategy.__on_backtest_tick__, itertools.repeat((), len(plan))), 0)
    collections.deque(map(strategy.__on_timer__, timers), 0)
    return time.perf_counter_ns() - started


def zarn_run(codes):
    backtest = Backtest(Idle, None, BEGIN, END, [(code, 0, 0, 1) for code in codes], history_size=0)
    started = time.perf_counter_ns()
    backtest.launche()
    elapsed = time.perf_counter_ns() - started
    assert backtest.offset == STEPS
    return elapsed


def main():
    swaps = [code for code in Codes.members() if code.is_swap()][: max(INSTRUMENT_COUNTS)]
    plan = timer_plan()
    with tempfile.TemporaryDirectory() as root:
        os.chdir(root)
        source = write_candles(root, swaps[0], BEGIN_NS, STEPS)
        for code in swaps[1:]:
            shutil.copyfile(source, candle_path(root, code))
        floor(plan), zarn_run(swaps[:1])  # warm up
        floors, c_floors, runs = [], [], {count: [] for count in INSTRUMENT_COUNTS}
        for _ in range(REPEATS):
            floors.append(floor(plan))
            c_floors.append(floor_from_c(plan))
            for count in INSTRUMENT_COUNTS:
                runs[count].append(zarn_run(swaps[:count]))
    floor_ms = statistics.median(floors) / 1e6
    c_floor_ms = statistics.median(c_floors) / 1e6
    medians = {count: statistics.median(times) / 1e6 for count, times in runs.items()}
    print(f"{STEPS} steps, no-op hooks, medians of {REPEATS}")
    print(f"floor (plain Python hook calls)   {floor_ms:9.1f} ms  {floor_ms * 1e6 / STEPS:7.0f} ns/step")
    print(f"the same calls made from C        {c_floor_ms:9.1f} ms  {c_floor_ms * 1e6 / STEPS:7.0f} ns/step")
    for count, ms in medians.items():
        print(f"zarn, {count:3d} instrument(s)         {ms:9.1f} ms  {ms * 1e6 / STEPS:7.0f} ns/step")
    print(f"zarn / floor, 1 instrument        {medians[1] / floor_ms:9.2f}x")
    print(f"zarn / calls from C, 1 instrument {medians[1] / c_floor_ms:9.2f}x")
    for count in INSTRUMENT_COUNTS[1:]:
        added = (medians[count] - medians[1]) * 1e6 / STEPS / (count - 1)
        print(f"added per instrument per step ({count:3d}) {added:7.0f} ns")


if __name__ == "__main__":
    sys.exit(main())
