"""The --begin and --end of the command lines, read as `Backtest` reads them, so that a mistyped time or a range
that runs backwards is refused with the forms a time takes, before anything is loaded or run."""

from __future__ import annotations

import datetime

from ..__core import Context

TIME_FORMS = "YYYY-MM-DD[ HH:MM[:SS]] at +08:00, or its digits alone such as 202401150930"


def range_fault(begin: str, end: str) -> tuple[str, str] | None:
    """The option at fault and what is wrong with it, or None when `Backtest` takes `begin` and `end`: each a time
    it reads, `end` after `begin`."""
    first = _time(begin)
    if first is None:
        return "--begin", f"'{begin}' is no time ({TIME_FORMS})"
    last = _time(end)
    if last is None:
        return "--end", f"'{end}' is no time ({TIME_FORMS})"
    if last <= first:
        return "--end", f"'{end}' is not after --begin '{begin}'"
    return None


def _time(text: str) -> datetime.datetime | None:
    try:
        return Context.str_to_time(text)
    except RuntimeError:  # the engine's refusal of a text it cannot read, or of a date or hour that does not exist
        return None
