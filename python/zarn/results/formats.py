"""How figures are written for people, one way everywhere (the summary, the statistics sheet, the HTML report):
money to the cent and fees to four places, both with thousands separators; percentages to two places with a
percent sign; counts with separators; times to the minute at +08:00; durations rounded to the second; figures
that cannot be computed as "n/a"."""

from __future__ import annotations

import datetime
import math
from collections.abc import Mapping
from decimal import ROUND_HALF_UP, Context, Decimal
from typing import Any

MISSING = "n/a"
PARAMETERS_SHOWN = 300  # characters of a strategy's parameters in a title
_SECOND = datetime.timedelta(seconds=1)
_EXACT = Context(prec=100, Emax=10**6, Emin=-10**6)


def money(value: Decimal | float | int) -> str:
    """USDC to the cent, with thousands separators.

    >>> money(Decimal("1234567.891"))
    '1,234,567.89'
    """
    return _fixed(value, 2)


def fee(value: Decimal | float | int) -> str:
    """A fee in USDC to four places, with thousands separators: fees are often less than a cent.

    >>> fee(Decimal("0.00785"))
    '0.0079'
    """
    return _fixed(value, 4)


def percent(value: Decimal | float | int | None) -> str:
    """A figure already in percent, to two places with a percent sign.

    >>> percent(-1.3575), percent(1234.5), percent(None)
    ('-1.36%', '1,234.50%', 'n/a')
    """
    shown = _fixed(value, 2)
    return shown if shown == MISSING else shown + "%"


def fraction(value: Decimal | float | None) -> str:
    """A fraction (0.25 for a quarter) in percent, as `percent` writes it.

    >>> fraction(Decimal("0.016445"))
    '1.64%'
    """
    return percent(None if value is None else value * 100)


def ratio(value: float | int | None) -> str:
    """A ratio such as the Sharpe ratio or the profit factor, to two places.

    >>> ratio(1.23456), ratio(math.nan)
    ('1.23', 'n/a')
    """
    return _fixed(value, 2)


def count(value: int) -> str:
    """A count with thousands separators.

    >>> count(4322)
    '4,322'
    """
    return f"{value:,}"


def quantity(value: Decimal | float | int) -> str:
    """A size or a price: up to eight places, no trailing zeros, with thousands separators.

    >>> quantity(Decimal("43567.80")), quantity(0.000123456789)
    ('43,567.8', '0.00012346')
    """
    shown = _fixed(value, 8)
    return shown.rstrip("0").rstrip(".") if "." in shown else shown


def moment(value: datetime.datetime | None) -> str:
    """A time to the minute, in its own offset (+08:00 for every time of a run).

    >>> moment(datetime.datetime(2024, 1, 1, 9, 30, 59))
    '2024-01-01 09:30'
    """
    return MISSING if value is None else f"{value:%Y-%m-%d %H:%M}"


def duration(value: datetime.timedelta | None) -> str:
    """A duration rounded to the nearest second (halves up), as days and H:MM:SS.

    >>> duration(datetime.timedelta(hours=30, seconds=59, microseconds=600000))
    '1 day, 6:01:00'
    """
    if value is None:
        return MISSING
    seconds = (value + _SECOND / 2) // _SECOND
    return str(datetime.timedelta(seconds=seconds))


def parameters(params: Any, limit: int = PARAMETERS_SHOWN) -> str:
    """A strategy's parameters as one line: a mapping as name=value pairs, other values as their text; enumeration
    members by their names, strings unquoted; cut to `limit` characters with an ellipsis.

    >>> from zarn import Codes
    >>> parameters({"fast": 30, "band": 0.0005, "lots": {Codes.BTC_SWAP: "0.01"}, "codes": [Codes.HYPE]})
    'fast=30, band=0.0005, lots={BTC_SWAP: 0.01}, codes=[HYPE]'
    """
    if params is None:
        return ""
    if isinstance(params, Mapping):
        text = ", ".join(f"{_parameter(name)}={_parameter(value)}" for name, value in params.items())
    else:
        text = _parameter(params)
    return text if len(text) <= limit else text[:limit - 1] + "…"


def _parameter(value: Any) -> str:
    if isinstance(value, Mapping):
        return "{" + ", ".join(f"{_parameter(key)}: {_parameter(item)}" for key, item in value.items()) + "}"
    if isinstance(value, (list, tuple)):
        return "[" + ", ".join(_parameter(item) for item in value) + "]"
    return str(value)


def _fixed(value: Decimal | float | int | None, places: int) -> str:
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return MISSING
    if isinstance(value, float) and math.isinf(value):
        return "inf" if value > 0 else "-inf"
    if isinstance(value, (int, Decimal)):
        # Halves round up, as people round money; the caller's decimal context plays no part.
        value = Decimal(value).quantize(Decimal(1).scaleb(-places), ROUND_HALF_UP, _EXACT)
    shown = f"{value:,.{places}f}"
    # A figure that rounds to zero reads 0, whatever side of it it was on.
    return shown[1:] if shown.startswith("-") and not shown.strip("-0.,") else shown
