"""`zarn import` and `zarn data`: candle files from CSV exports, and what the candle files cover."""

from __future__ import annotations

import pathlib

import click

from ..__core import Codes
from ..data import csv_import
from ..data.errors import CandleDataError
from ..data.files import candle_path
from ..data.ranges import data_range


@click.command("import", context_settings={"ignore_unknown_options": True, "help_option_names": []},
               add_help_option=False)
@click.argument("args", nargs=-1, type=click.UNPROCESSED)
def import_command(args: tuple[str, ...]) -> None:
    """Imports CSV exports of one-minute candles into a candle file (zarn import --help for the options)."""
    csv_import.main(list(args), prog="zarn import")


@click.command("data")
@click.argument("instruments", nargs=-1, metavar="[INSTRUMENT]...")
@click.option("--workdir", type=click.Path(file_okay=False, path_type=pathlib.Path), default=".",
              show_default=True, metavar="DIR", help="the directory holding data/")
def data_command(instruments: tuple[str, ...], workdir: pathlib.Path) -> None:
    """Shows what the candle files under --workdir cover: their first and last minute and the minutes missing.
    Without INSTRUMENT names (Codes members such as BTC_SWAP), every candle file found."""
    codes = [_code(name) for name in instruments] or [
        code for code in Codes.members() if candle_path(workdir, code).is_file()]
    if not codes:
        raise click.ClickException(f"no candle files under {workdir / 'data'}")
    failed = False
    for code in codes:
        try:
            click.echo(str(data_range(code, workdir)))
        except FileNotFoundError:
            click.echo(f"{code}: no candle file at {candle_path(workdir, code)}", err=True)
            failed = True
        except (OSError, CandleDataError) as error:
            click.echo(f"{code}: {error}", err=True)
            failed = True
    if failed:
        raise SystemExit(1)


def _code(name: str) -> Codes:
    code = getattr(Codes, name, None)
    if not isinstance(code, Codes):
        raise click.BadParameter(f"'{name}' is no instrument (a Codes member name such as BTC_SWAP or HYPE)",
                                 param_hint="INSTRUMENT")
    return code
