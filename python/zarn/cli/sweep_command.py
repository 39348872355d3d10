"""`zarn sweep`: one backtest per parameter set of a grid, in parallel worker processes, and the best sets."""

from __future__ import annotations

import json
import os
import pathlib
from typing import Any

import click

from ..research.parameter_sweep import sweep
from . import arguments
from .run_command import backtest_options
from .symbols_option import SymbolsCommand

# The columns shown beside the parameters, when the sheet has them.
SHOWN = ("return_pct", "sharpe", "max_drawdown_pct", "trades", "win_rate_pct", "fees", "run_seconds", "error")


@click.command("sweep", cls=SymbolsCommand)
@backtest_options
@click.option("--grid", "grid_text", required=True, metavar="JSON",
              help='the parameters to vary, each with its values, such as \'{"fast": [10, 20], "slow": [60, 120]}\'')
@click.option("--params", "params_text", metavar="JSON",
              help="the parameters that stay fixed, as JSON; without it, the strategy module's PARAMS")
@click.option("--maximize", metavar="STATISTIC", help="rank the sets by this statistic of the sheet, such as sharpe")
@click.option("--top", type=click.IntRange(min=1), default=10, show_default=True, help="how many sets to show")
@click.option("--output", type=click.Path(dir_okay=False, path_type=pathlib.Path), metavar="FILE",
              help="write the whole table there as an Arrow IPC file (.feather), for pyarrow or pandas")
@click.option("--progress/--no-progress", default=True, show_default=True, help="a progress bar on standard error")
def sweep_command(strategy: str, begin: str, end: str, symbol_texts: tuple[str, ...], cash: str, margin: str,
                  history_size: int, workdir: pathlib.Path, funding: bool, liquidation: bool, slippage_bps: str,
                  grid_text: str, params_text: str | None,
                  maximize: str | None, top: int, output: pathlib.Path | None, progress: bool) -> None:
    """Backtests the class STRATEGY (path/to/strategy.py:Class or package.module:Class) once for every
    combination of the values of --grid, the other parameters fixed, and prints the best --top sets.

    \b
      zarn sweep examples/swap_trend.py:SwapTrend --grid '{"fast": [10, 30], "slow": [60, 120]}' \\
        --begin 2024-01-01 --end 2024-01-04 --cash 0 --margin 1000 --history 120 --maximize return_pct
    """
    arguments.run_range(begin, end)
    arguments.accounts(cash, margin)
    cls, module = arguments.strategy_class(strategy)
    varied = _grid(grid_text)
    fixed = arguments.params(params_text, module) or {}
    if not isinstance(fixed, dict):
        raise click.BadParameter("the fixed parameters of a sweep are a JSON object", param_hint="--params")
    grid = {**{name: [value] for name, value in fixed.items()}, **varied}
    table = sweep(cls, grid, begin=begin, end=end, symbols=arguments.symbols(symbol_texts, module),
                  workdir=os.fspath(workdir), maximize=maximize, progress=progress, cash=cash, margin=margin,
                  history_size=history_size, funding=funding, liquidation=liquidation, slippage_bps=slippage_bps)
    if output is not None:
        import pyarrow.feather

        pyarrow.feather.write_feather(table, os.fspath(output))
    first = [*varied, *([maximize] if maximize else [])]
    shown = [*first, *(name for name in SHOWN if name in table.column_names and name not in first)]
    ranked = f"the best {min(top, table.num_rows)} by {maximize}" if maximize else f"the first {top}"
    click.echo(f"{table.num_rows} parameter sets, {ranked}:")
    click.echo(table.select(shown).slice(0, top).to_pandas().fillna({"error": ""}).to_string(index=False))
    if output is not None:
        click.echo(f"table: {output}")


def _grid(text: str) -> dict[str, list[Any]]:
    try:
        grid = json.loads(text)
    except json.JSONDecodeError as error:
        raise click.BadParameter(f"not JSON: {error}", param_hint="--grid") from None
    if not isinstance(grid, dict) or not all(isinstance(values, list) and values for values in grid.values()):
        raise click.BadParameter("a JSON object of parameter names to lists of values, such as "
                                 '\'{"fast": [10, 20]}\'', param_hint="--grid")
    return grid
