"""Stepping with every hook a C function (as in a vectorised strategy) and no instrument: what a step costs the
engine alone, the clock, the refresh, the matching and the interrupt check, with the hook calls as cheap as they
get. Prints the time of `launche()` over 1,000,000 minutes, the median of five runs, and the cost per step.

  PYTHONPATH=<your install of zarn> .venv/bin/python bench/builtin_hooks_bench.py
"""

import os
import statistics
import sys
import time

os.environ.pop("ZARN_CHECK_REFRESH", None)

from zarn import Backtest, LogLevel  # noqa: E402

STEPS = 1_000_000
BEGIN = "2024-01-01 00:00"
END = "2025-11-25 10:39"  # 999,999 minutes after BEGIN
REPEATS = 5


class BuiltinHooks:
    def __init__(self):
        for name in ("__on_inject_context__", "__on_inject_backtest__", "__on_init__", "__on_stop__", "__on_candle__",
                     "__on_backtest_tick__", "__on_timer__", "__on_position__", "__on_order__", "__on_cash__",
                     "__on_margin__"):
            setattr(self, name, bool)
        self.__on_history_candle__ = slice


def run():
    backtest = Backtest(BuiltinHooks, None, BEGIN, END, [], history_size=0, log_level=(LogLevel.Warn, LogLevel.Warn))
    started = time.perf_counter_ns()
    backtest.launche()
    elapsed = time.perf_counter_ns() - started
    assert backtest.offset == STEPS
    return elapsed


def main():
    run()  # warm up
    median_ns = statistics.median(run() for _ in range(REPEATS))
    print(f"{STEPS} steps, builtin hooks, no instrument: {median_ns / 1e6:.1f} ms, {median_ns / STEPS:.0f} ns/step")


if __name__ == "__main__":
    sys.exit(main())
