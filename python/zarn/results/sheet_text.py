"""The statistics sheet as people read it: each figure written by its kind (see `formats`), known from its name
and its type."""

from __future__ import annotations

import datetime
from decimal import Decimal
from typing import Any

from . import formats

_MONEY = ("nav_", "equity_", "engine_equity_", "net_pnl_")


def shown(name: str, value: Any) -> str:
    """The figure `value` of the statistic `name` as text.

    >>> shown("return_pct", -1.3575), shown("fees", Decimal("12.3456789")), shown("trades", 1200)
    ('-1.36%', '12.3457', '1,200')
    """
    if isinstance(value, datetime.datetime):
        return formats.moment(value)
    if isinstance(value, datetime.timedelta) or name.endswith("_duration"):
        return formats.duration(value)
    if name.endswith("_pct") or "_pct_" in name:  # such as return_pct and buy_and_hold_pct_HYPE
        return formats.percent(value)
    if name == "fees":
        return formats.fee(value)
    if isinstance(value, Decimal) or name.startswith(_MONEY):
        return formats.money(value)
    if isinstance(value, int):
        return formats.count(value)
    return formats.ratio(value)
