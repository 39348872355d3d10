"""`--symbols A B C` on the command line: the instruments follow the option one after another, as many as there
are, which click's options cannot take by themselves. A command of this class reads them as `--symbols A
--symbols B --symbols C` (repeating the option works as well)."""

from __future__ import annotations

from typing import Any

import click

OPTION = "--symbols"


class SymbolsCommand(click.Command):
    def parse_args(self, ctx: click.Context, args: list[str]) -> list[str]:
        return super().parse_args(ctx, spread(args))


def spread(args: list[str]) -> list[str]:
    """`args` with the option repeated before each value that follows it, up to the next option or "--".

    >>> spread(["s.py:S", "--symbols", "A", "B", "--begin", "x"])
    ['s.py:S', '--symbols', 'A', '--symbols', 'B', '--begin', 'x']
    """
    spread_args: list[str] = []
    taking = following = False  # after the option; after its first value
    for index, arg in enumerate(args):
        if arg == "--":
            return spread_args + args[index:]
        if arg.startswith("-"):
            taking, following = arg == OPTION, False
        elif taking:
            if following:
                spread_args.append(OPTION)
            following = True
        spread_args.append(arg)
    return spread_args


def symbols_option(**extra: Any) -> Any:
    """The `--symbols` option of a `SymbolsCommand`."""
    return click.option(OPTION, "symbol_texts", multiple=True, metavar="CODE:TAKER:MAKER:LEVER ...", **extra)
