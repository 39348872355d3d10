"""The HTML report of a year of minutes on four instruments (BTC_SWAP, ETH_SWAP, HYPE, PURR; the synthetic sample
candles, a fill on each instrument every six hours, the account sampled every minute), beside the same report
with its lines kept whole. Prints, for both, the time report() takes, the file's size, and the time headless
Chromium takes from its start to the charts being drawn (network off), then thinned ÷ whole; and, as the floor
of the last, the time Chromium takes to start and show a blank page.

  PYTHONPATH=<your install of zarn> .venv/bin/python bench/report_bench.py

Needs Bokeh (the `report` extra) and the `chromium` executable."""

import os
import pathlib
import statistics
import sys
import tempfile
import time

os.environ.pop("ZARN_CHECK_REFRESH", None)

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests"))

import headless_chromium  # noqa: E402
from zarn import Backtest, Codes, Direction, Recorder, Side, Strategy, Timer  # noqa: E402
from zarn.data.sample import write_sample_data  # noqa: E402
from zarn.reporting import charts as report_charts  # noqa: E402
from zarn.reporting.html import report  # noqa: E402

BEGIN, END = "2024-01-01 00:00", "2024-12-31 23:59"
SYMBOLS = [(Codes.BTC_SWAP, "0.00035", "0.0001", 10), (Codes.ETH_SWAP, "0.00035", "0.0001", 10),
           (Codes.HYPE, "0.0004", "0.0001", 1), (Codes.PURR, "0.0004", "0.0001", 1)]
LOTS = {Codes.BTC_SWAP: "0.001", Codes.ETH_SWAP: "0.01", Codes.HYPE: "1", Codes.PURR: "100"}
REPEATS = int(os.environ.get("REPEATS", 3))
THINNED = report_charts.BUCKETS


class EverySixHours(Strategy):
    """Buys one lot of every instrument at 00:00 and 12:00 and sells what it holds at 06:00 and 18:00 (+08:00),
    with limits far enough through the price to fill at the next minute's opening price."""

    def __on_timer__(self, timer):
        if timer != Timer.Hourly or self.context.time.hour % 6:
            return
        buy = self.context.time.hour % 12 == 0
        for code, lot in LOTS.items():
            symbol = self.context.symbols[code]
            # A spot buy pays its fee in the coin, so the sale is of what arrived.
            size = lot if buy else symbol.position.long.size.avail
            ok, _, message = self.context.place_order(code, Direction.Long, Side.Buy if buy else Side.Sell, size,
                                                      symbol.last_price * 2 if buy else symbol.last_price / 2)
            assert ok, message


def year_recording(directory):
    write_sample_data(directory, instruments=[str(code) for code, *_ in SYMBOLS], begin=BEGIN, end=END, history=0)
    os.chdir(directory)
    recorder = Recorder()
    Backtest(recorder.attach(EverySixHours), None, BEGIN, END, SYMBOLS, cash=100_000, margin=100_000,
             history_size=0).launche()
    return recorder.recording()


def write_and_open(recording, path, buckets):
    report_charts.BUCKETS = buckets
    started = time.perf_counter()
    report(recording, path)
    written = time.perf_counter() - started
    started = time.perf_counter()
    page = headless_chromium.open_page(path, headless_chromium.BOKEH_DRAWN, "1", timeout=300)
    opened = time.perf_counter() - started
    assert page.errors == [] and page.requests == [], (page.errors, page.requests)
    return written, opened, path.stat().st_size


def main():
    with tempfile.TemporaryDirectory() as directory:
        directory = pathlib.Path(directory)
        started = time.perf_counter()
        recording = year_recording(directory)
        print(f"a year on four instruments recorded in {time.perf_counter() - started:.1f} s: "
              f"{len(recording)} samples, {len(recording.fills)} fills")
        figures = {"thinned": [], "whole": []}
        for _ in range(REPEATS):
            for name, buckets in (("thinned", THINNED), ("whole", 10**9)):
                figures[name].append(write_and_open(recording, directory / f"{name}.html", buckets))
        blank = directory / "blank.html"
        blank.write_text("<!DOCTYPE html><html><body></body></html>")
        starts = []
        for _ in range(REPEATS):
            started = time.perf_counter()
            headless_chromium.open_page(blank, "document.readyState === 'complete'", "1")
            starts.append(time.perf_counter() - started)
        print(f"Chromium start-up and a blank page: {statistics.median(starts):.2f} s (included below)")
        medians = {name: [statistics.median(run[i] for run in runs) for i in range(3)]
                   for name, runs in figures.items()}
        for name, (written, opened, size) in medians.items():
            print(f"{name:8} report() {written:6.2f} s   file {size / 2**20:6.1f} MiB   "
                  f"drawn in Chromium {opened:6.2f} s")
        thinned, whole = medians["thinned"], medians["whole"]
        print(f"thinned ÷ whole: report() {thinned[0] / whole[0]:.2f}, file {thinned[2] / whole[2]:.3f}, "
              f"drawn {thinned[1] / whole[1]:.2f}")


if __name__ == "__main__":
    main()
