"""The command line of the example strategies: runs one on the synthetic sample candles of a working directory,
or on candle files imported there, and prints the engine's log lines, then the summary and the statistics sheet
of the run, and writes its HTML report and equity chart there."""

from __future__ import annotations

import argparse
import os
import pathlib
from typing import Callable, Sequence

from ..data.sample import DEFAULT_BEGIN, DEFAULT_END, DEFAULT_HISTORY
from ..data.sample_workdir import prepare_sample_workdir
from ..reporting.equity_chart import plot_equity
from ..reporting.html import report
from ..results.recorder import Recorder
from .console import data_shortfall_exits, show_results
from .times import range_fault

DEFAULT_WORKDIR = ".demo"


def run_example(name: str, description: str, run: Callable[[str, str], Recorder],
                argv: Sequence[str] | None = None) -> None:
    """Parses the example's command line, writes the sample candles into the working directory unless they are
    there already or `--own-data` says to use the candle files found there, and calls `run(begin, end)` from that
    directory, where the engine looks for `data/`. Then it prints the summary and the statistics sheet of the
    recorder `run` returns, writes the run's HTML report into NAME-report.html in the working directory when Bokeh
    is installed and draws the equity curve into NAME-equity.png there when matplotlib is; the last two lines say
    where."""
    args = prepare_example(name, description, argv)
    workdir = args.workdir
    os.chdir(workdir)
    with data_shortfall_exits(name):
        recorder = run(args.begin, args.end)
    recording = show_results(recorder)
    try:
        # Candle files of the user's own are titled as any report is, by the strategy and the run's range.
        title = None if args.own_data else f"{name} on the synthetic sample candles"
        page = report(recording, workdir / f"{name}-report.html", title=title)
        print(f"report: {page} (open it in a web browser)")
    except ImportError as error:
        print(f"report: skipped ({error})")
    chart = plot_equity(recording.samples(), workdir / f"{name}-equity.png")
    print(f"equity chart: {chart}" if chart else "equity chart: skipped (matplotlib is not installed)", flush=True)


def prepare_example(name: str, description: str, argv: Sequence[str] | None = None) -> argparse.Namespace:
    """Parses an example's command line (`--workdir`, `--own-data`, `--begin`, `--end`) and, unless `--own-data`
    is given, writes the sample candles into the working directory when they are not there already. The options
    come back with `workdir` as an absolute `pathlib.Path`."""
    parser = argparse.ArgumentParser(prog=name, description=description + " The candles are SYNTHETIC (a seeded "
                                     "random walk written by zarn.sample_data), not market data.")
    parser.add_argument("--workdir", default=DEFAULT_WORKDIR, metavar="DIR",
                        help=f"where the sample candles are kept and the chart is drawn (default: {DEFAULT_WORKDIR})")
    parser.add_argument("--own-data", action="store_true",
                        help="run on the candle files already under DIR/data (such as ones imported with "
                             "python -m zarn.csv_import) instead of writing the sample candles there")
    parser.add_argument("--begin", default=DEFAULT_BEGIN, metavar="TIME",
                        help=f"first minute, at +08:00 (default: {DEFAULT_BEGIN}; the sample candles cover "
                             f"{DEFAULT_HISTORY} minutes before it through {DEFAULT_END})")
    parser.add_argument("--end", default=DEFAULT_END, metavar="TIME",
                        help=f"last minute, at +08:00 (default: {DEFAULT_END})")
    args = parser.parse_args(argv)
    fault = range_fault(args.begin, args.end)
    if fault is not None:
        parser.error("argument %s: %s" % fault)
    args.workdir = pathlib.Path(args.workdir).resolve()
    if args.own_data:
        print(f"{name}: using the candle files in {args.workdir / 'data'}", flush=True)
    else:
        wrote = prepare_sample_workdir(args.workdir)
        print(f"{name}: {'wrote' if wrote else 'using'} the synthetic sample candles in {args.workdir / 'data'}",
              flush=True)
    return args
