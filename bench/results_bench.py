"""Results: a run of four instruments over 2,102,400 minutes (four years, so 2.1 million samples at the minutely
period), with and without a `Recorder`, then the recording turned into the equity, fills and trades tables and
the statistics sheet. Prints the medians and the ratios.

  PYTHONPATH=<your install of zarn> .venv/bin/python bench/results_bench.py [minutes]

Two strategies: one whose hooks do nothing (the recorder's dearest case, since the run itself costs little per
minute), and one that trades every hour and holds a position every other hour, so the recorder reads the
unrealised P&L at half the minutes and books a fill every hour per instrument. The conversion figure is
`recorder.recording()` plus the three tables and `stats` on the trading run's recording.
"""

import os
import shutil
import statistics
import sys
import tempfile
import time

os.environ.pop("ZARN_CHECK_REFRESH", None)

from candle_data import candle_path, write_candles  # noqa: E402
from zarn import Backtest, Codes, Direction, LogLevel, Recorder, Side, Strategy, Timer, stats  # noqa: E402
from zarn.results.tables import equity_table, fills_table, trades_table  # noqa: E402

MINUTES = int(sys.argv[1]) if len(sys.argv) > 1 else 2_102_400
BEGIN = "2024-01-01 00:00"
BEGIN_NS = 1704038400 * 10**9
CODES = [Codes.HYPE, Codes.BTC_SWAP, Codes.ETH_SWAP, Codes.SOL_SWAP]
REPEATS = 3


class Idle(Strategy):
    """Every hook does nothing."""


class Hourly(Strategy):
    """Every hour, per instrument: buys one when flat and sells what it holds otherwise, with limits that fill at
    the next minute's open; so a position is held every other hour, and each instrument fills once an hour."""

    def __on_timer__(self, timer):
        if timer != Timer.Hourly:
            return
        context = self.context
        for code in CODES:
            long = context.symbols[code].position.long
            if long.size.total:
                context.place_order(code, Direction.Long, Side.Sell, long.size.avail, 1)
            else:
                context.place_order(code, Direction.Long, Side.Buy, 1, 1000)


def end_text():
    from zarn import Context

    end = Context.nanos_to_time(BEGIN_NS + (MINUTES - 1) * 60 * 10**9)
    return f"{end:%Y-%m-%d %H:%M}"


def run(strategy, recorder):
    factory = recorder.attach(strategy) if recorder else strategy
    backtest = Backtest(factory, None, BEGIN, end_text(), [(code, "0.0005", "0.0002", 1) for code in CODES],
                        cash=10**6, margin=10**6, history_size=0, log_level=(LogLevel.Warn, LogLevel.Warn))
    started = time.perf_counter()
    backtest.launche()
    return time.perf_counter() - started


def convert(recorder):
    started = time.perf_counter()
    recording = recorder.recording()
    equity_table(recording), fills_table(recording), trades_table(recording), stats(recording)
    return time.perf_counter() - started


def main():
    with tempfile.TemporaryDirectory() as root:
        os.chdir(root)
        source = write_candles(root, CODES[0], BEGIN_NS, MINUTES)
        for code in CODES[1:]:
            path = candle_path(root, code)
            path.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(source, path)
        print(f"{MINUTES} minutes, {len(CODES)} instruments, medians of {REPEATS}")
        for strategy in (Idle, Hourly):
            bare, recorded, conversions = [], [], []
            for _ in range(REPEATS):
                bare.append(run(strategy, None))
                recorder = Recorder()
                recorded.append(run(strategy, recorder))
                conversions.append(convert(recorder))
                samples, fills = len(recorder.recording()), len(recorder.fills)
                del recorder
            plain, with_recorder = statistics.median(bare), statistics.median(recorded)
            conversion = statistics.median(conversions)
            print(f"{strategy.__name__:7s} run {plain:7.2f} s, with recorder {with_recorder:7.2f} s: "
                  f"recorder ÷ bare {with_recorder / plain:5.2f}x; {samples} samples, {fills} fills; "
                  f"recording + tables + stats {conversion:5.2f} s ({conversion / plain:5.2f}x the bare run)")


if __name__ == "__main__":
    sys.exit(main())
