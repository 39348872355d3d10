"""The `zarn` command (also `python -m zarn`): backtests, sweeps, reports and candle data from a shell."""

from __future__ import annotations

import click

from .data_commands import data_command, import_command
from .report_command import report_command
from .run_command import run_command
from .sweep_command import sweep_command


@click.group(context_settings={"help_option_names": ["-h", "--help"], "max_content_width": 110})
@click.version_option(package_name="zarn", prog_name="zarn")
def cli() -> None:
    """Minute-by-minute backtests of USDC spot and perpetual-swap strategies. Each command says more with
    --help, such as `zarn run --help`."""


for _command in (run_command, sweep_command, report_command, import_command, data_command):
    cli.add_command(_command)


def main() -> None:
    """The console script `zarn`.

    >>> main()  # doctest: +SKIP
    """
    cli(prog_name="zarn")
