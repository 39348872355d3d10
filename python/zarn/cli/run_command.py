"""`zarn run`: one backtest of a strategy class, with the engine's log lines, then the summary and the statistics
sheet, and on request the HTML report and the recording."""

from __future__ import annotations

import os
import pathlib
from typing import Any

import click

from ..__core import Backtest, Timer
from ..data.check import launch
from ..results.recorder import Recorder
from ..results.recording_file import save_recording
from . import arguments
from .console import data_shortfall_exits, show_results
from .symbols_option import SymbolsCommand, symbols_option

TIMERS = {"Minutely": Timer.Minutely, "Hourly": Timer.Hourly, "Daily": Timer.Daily}


def backtest_options(command: Any) -> Any:
    """The options `zarn run` and `zarn sweep` share: the run's range, instruments, accounts, history and the
    opt-in settlement settings."""
    for option in reversed([
        click.argument("strategy", metavar="STRATEGY"),
        click.option("--begin", required=True, metavar="TIME", help="first minute, YYYY-MM-DD[ HH:MM] at +08:00"),
        click.option("--end", required=True, metavar="TIME", help="last minute, YYYY-MM-DD[ HH:MM] at +08:00"),
        symbols_option(help="the instruments, each as CODE:TAKER:MAKER:LEVER (such as BTC_SWAP:0.00045:0.00015:10),"
                            " one after another; without it, the strategy module's SYMBOLS"),
        click.option("--cash", callback=arguments.amount, default="1000", show_default=True, metavar="USDC",
                     help="spot cash at the start"),
        click.option("--margin", callback=arguments.amount, default="1000", show_default=True, metavar="USDC",
                     help="swap margin at the start"),
        click.option("--history", "history_size", type=click.IntRange(min=0), default=5000, show_default=True,
                     metavar="MINUTES", help="candles before --begin handed to the strategy"),
        click.option("--workdir", type=click.Path(file_okay=False, path_type=pathlib.Path), default=".",
                     show_default=True, metavar="DIR", help="the directory holding data/ with the candle files"),
        click.option("--funding", is_flag=True, help="swaps pay and earn funding from data/funding each hour"),
        click.option("--liquidation", is_flag=True,
                     help="close every swap position when the account falls below its maintenance margin"),
        click.option("--slippage", "slippage_bps", callback=arguments.amount, default="0", show_default=True,
                     metavar="BPS",
                     help="basis points of the price a market or stop-market fill pays against itself"),
    ]):
        command = option(command)
    return command


@click.command("run", cls=SymbolsCommand)
@backtest_options
@click.option("--params", "params_text", metavar="JSON",
              help="the strategy's parameters as JSON; without it, the strategy module's PARAMS (which can hold what "
                   "JSON cannot, such as Codes keys)")
@click.option("--every", type=click.Choice(list(TIMERS)), default="Minutely", show_default=True,
              help="how often the account is sampled")
@click.option("--report", "report_path", type=click.Path(dir_okay=False, path_type=pathlib.Path), metavar="HTML",
              help="write the run's HTML report there (needs the report extra)")
@click.option("--recording", "recording_path", type=click.Path(dir_okay=False, path_type=pathlib.Path),
              metavar="FILE", help="keep the run's recording there, for `zarn report` later")
@click.option("--progress/--no-progress", default=True, show_default=True,
              help="a progress bar on standard error for a run longer than a few seconds")
def run_command(strategy: str, begin: str, end: str, symbol_texts: tuple[str, ...], cash: str, margin: str,
                history_size: int, workdir: pathlib.Path, funding: bool, liquidation: bool, slippage_bps: str,
                params_text: str | None, every: str, report_path: pathlib.Path | None,
                recording_path: pathlib.Path | None, progress: bool) -> None:
    """Backtests the class STRATEGY (path/to/strategy.py:Class or package.module:Class) from --begin through
    --end on the candle files under --workdir. Prints the engine's log lines, then the summary and the
    statistics sheet of the run.

    \b
      zarn run examples/swap_trend.py:SwapTrend --begin 2024-01-01 --end 2024-01-04 \\
        --symbols BTC_SWAP:0.00035:0.0001:10 ETH_SWAP:0.00035:0.0001:10 --cash 0 --margin 1000 --history 120 \\
        --funding
    """
    arguments.run_range(begin, end)
    arguments.accounts(cash, margin)
    cls, module = arguments.strategy_class(strategy)
    symbols = arguments.symbols(symbol_texts, module)
    params = arguments.params(params_text, module)
    # Paths given relative to where the command was started, before the run moves into --workdir.
    report_path, recording_path = (None if path is None else path.resolve() for path in (report_path, recording_path))
    recorder = Recorder(TIMERS[every])
    os.chdir(workdir)
    backtest = Backtest(recorder.attach(cls), params, begin, end, symbols, cash=cash, margin=margin,
                        history_size=history_size, funding=funding, liquidation=liquidation,
                        slippage_bps=slippage_bps)
    with data_shortfall_exits("zarn run"):
        launch(backtest, symbols, funding=funding, progress=progress)
    recording = show_results(recorder)
    if recording_path is not None:
        click.echo(f"recording: {save_recording(recording, recording_path)}")
    if report_path is not None:
        from ..reporting.html import report

        click.echo(f"report: {report(recording, report_path)} (open it in a web browser)")
