"""What the command line's arguments name, turned into the objects a backtest takes: a strategy class from a
file or a module, instruments with their fees and leverage, parameters as JSON. Each refuses a bad argument
with a message that says what was expected."""

from __future__ import annotations

import importlib
import json
import pathlib
import sys
from decimal import Decimal, InvalidOperation
from types import ModuleType
from typing import Any

import click

from ..__core import Codes
from .times import range_fault

SYMBOL_FORM = "CODE:TAKER:MAKER:LEVER, such as BTC_SWAP:0.00045:0.00015:10"


def strategy_class(reference: str) -> tuple[type, ModuleType]:
    """The class and the module of "path/to/strategy.py:Class" or "package.module:Class". A file is imported by
    its name from its own folder, which goes first on `sys.path`, so that a sweep's workers import it too."""
    where, _, name = reference.rpartition(":")
    if not where or not name:
        raise click.BadParameter(f"'{reference}' is not of the form path/to/strategy.py:Class or module:Class")
    module = _module(where)
    found = getattr(module, name, None)
    if not isinstance(found, type):
        raise click.BadParameter(f"{where} has no class {name}")
    return found, module


def _module(where: str) -> ModuleType:
    if not where.endswith(".py"):
        try:
            return importlib.import_module(where)
        except ImportError as error:
            raise click.BadParameter(f"cannot import {where}: {error}") from error
    path = pathlib.Path(where).resolve()
    if not path.is_file():
        raise click.BadParameter(f"{where} is not a file")
    name = path.stem
    known = sys.modules.get(name)
    if known is not None and pathlib.Path(getattr(known, "__file__", "") or "").resolve() != path:
        raise click.BadParameter(f"{where}: a module named {name} is already imported (from "
                                 f"{getattr(known, '__file__', 'the interpreter')}); rename the file")
    if str(path.parent) not in sys.path:
        sys.path.insert(0, str(path.parent))
    return importlib.import_module(name)


def amount(ctx: click.Context, param: click.Parameter, value: str) -> str:
    """An option's figure of at least 0 (USDC, basis points), kept as its text, which `Backtest` reads exactly."""
    try:
        figure = Decimal(value)
    except InvalidOperation:
        raise click.BadParameter(f"'{value}' is not a number", ctx, param) from None
    if not figure.is_finite() or figure < 0:
        raise click.BadParameter(f"'{value}' is not a number of at least 0", ctx, param)
    return value


def accounts(cash: str, margin: str) -> None:
    """Refuses a run with no USDC in either account, which `Backtest` would refuse."""
    if Decimal(cash) == 0 and Decimal(margin) == 0:
        raise click.UsageError("--cash and --margin are both 0: give one of the accounts some USDC")


def run_range(begin: str, end: str) -> None:
    """Refuses a --begin or --end that `Backtest` would refuse, naming the option."""
    fault = range_fault(begin, end)
    if fault is not None:
        option, message = fault
        raise click.BadParameter(message, param_hint=option)


def symbols(texts: tuple[str, ...], module: ModuleType) -> list[tuple[Codes, Decimal, Decimal, Decimal]]:
    """The instruments of `texts` (CODE:TAKER:MAKER:LEVER each); without any, the strategy module's `SYMBOLS`."""
    if not texts:
        found = getattr(module, "SYMBOLS", None)
        if found is None:
            raise click.UsageError(f"give --symbols {SYMBOL_FORM} (the module {module.__name__} has no SYMBOLS)")
        return list(found)
    return [_symbol(text) for text in texts]


def _symbol(text: str) -> tuple[Codes, Decimal, Decimal, Decimal]:
    parts = text.split(":")
    if len(parts) != 4:
        raise click.BadParameter(f"'{text}' is not {SYMBOL_FORM}", param_hint="--symbols")
    code = getattr(Codes, parts[0], None)
    if not isinstance(code, Codes):
        raise click.BadParameter(f"'{parts[0]}' is no instrument (a Codes member name such as BTC_SWAP or HYPE)",
                                 param_hint="--symbols")
    try:
        taker, maker, lever = (Decimal(part) for part in parts[1:])
    except InvalidOperation:
        raise click.BadParameter(f"'{text}': the fee rates and the leverage are numbers ({SYMBOL_FORM})",
                                 param_hint="--symbols") from None
    return code, taker, maker, lever


def params(text: str | None, module: ModuleType) -> Any:
    """The parameters of `text` (JSON); without it, the strategy module's `PARAMS`, or None."""
    if text is None:
        return getattr(module, "PARAMS", None)
    try:
        return json.loads(text)
    except json.JSONDecodeError as error:
        raise click.BadParameter(f"not JSON: {error}", param_hint="--params") from None
