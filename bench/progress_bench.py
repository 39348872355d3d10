"""What the progress bar of `zarn.launch` costs a run: a year of minutes on one swap with a strategy whose only
hook is a Python `__on_timer__` that reads the last price (a cheap minute, so any cost per minute would show;
the bar's thread can only read the clock while Python code runs), launched with the bar (shown from the start,
redrawn four times a second) and without it, interleaved. Prints the median seconds of each and bar ÷ no bar.

  PYTHONPATH=<your install of zarn> .venv/bin/python bench/progress_bench.py
"""

import io
import os
import statistics
import sys
import tempfile
import time

os.environ.pop("ZARN_CHECK_REFRESH", None)

from zarn import Backtest, Codes, LogLevel, Strategy, launch  # noqa: E402
from zarn.data import progress  # noqa: E402
from zarn.data.sample import write_sample_data  # noqa: E402

BEGIN, END = "2024-01-01 00:00", "2024-12-31 23:59"
SYMBOLS = [(Codes.BTC_SWAP, "0.00045", "0.00015", 10)]
REPEATS = 5


class Ticking(Strategy):
    def __on_timer__(self, timer):
        self.context.symbols[Codes.BTC_SWAP].last_price


def timed(shown):
    backtest = Backtest(Ticking, None, BEGIN, END, SYMBOLS, history_size=0, log_level=(LogLevel.Warn,) * 2)
    started = time.perf_counter()
    launch(backtest, [Codes.BTC_SWAP], progress=shown)
    return time.perf_counter() - started


def main():
    progress.DELAY = 0.0  # the bar from the start, so that every run with it pays for it throughout
    with tempfile.TemporaryDirectory() as directory:
        write_sample_data(directory, instruments=["BTC_SWAP"], begin=BEGIN, end=END, history=0)
        os.chdir(directory)
        stderr, sys.stderr = sys.stderr, io.StringIO()  # the bar's frames are not what is measured
        try:
            timed(False)  # warm the candle file in the page cache
            runs = {True: [], False: []}
            for _ in range(REPEATS):
                for shown in (True, False):
                    runs[shown].append(timed(shown))
        finally:
            sys.stderr = stderr
    bar, plain = statistics.median(runs[True]), statistics.median(runs[False])
    print(f"a year of minutes, a Python timer hook reading the price: with the bar {bar:.3f} s, without {plain:.3f} s "
          f"(medians of {REPEATS}); bar ÷ no bar {bar / plain:.3f}")


if __name__ == "__main__":
    main()
