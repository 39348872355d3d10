"""Which columns of an export hold a candle's time, open, high, low, close and volume: the names exchanges give
them, matched without regard to case, spaces or dashes, or a list naming the columns in order."""

from __future__ import annotations

import re
from typing import Sequence

from .errors import CandleDataError

ROLES = ("time", "open", "high", "low", "close", "volume")
FUNDING_ROLES = ("time", "rate")

# Names seen in exchange exports for each role; quote-currency volumes (turnover) are deliberately absent.
KNOWN_NAMES = {
    "time": ("time", "open_time", "opentime", "timestamp", "ts", "date", "datetime", "date_time", "start",
             "start_time", "starttime", "time_open", "unix", "open_timestamp"),
    "open": ("open", "o", "open_price", "price_open"),
    "high": ("high", "h", "high_price", "price_high"),
    "low": ("low", "l", "low_price", "price_low"),
    "close": ("close", "c", "close_price", "price_close"),
    "volume": ("volume", "vol", "v", "base_volume", "volume_base", "base_vol", "volume_from"),
}
# Funding-history exports: the funding time and the rate (a fraction of the notional per funding interval).
FUNDING_NAMES = {
    "time": ("time", "funding_time", "fundingtime", "timestamp", "ts", "date", "datetime", "date_time",
             "calc_time", "calctime", "settle_time", "funding_timestamp"),
    "rate": ("rate", "funding_rate", "fundingrate", "funding", "last_funding_rate", "realized_rate",
             "realised_rate", "funding_rate_value"),
}


def _role_of(known: dict[str, tuple[str, ...]]) -> dict[str, str]:
    return {name: role for role, names in known.items() for name in names}


def normal_name(name: str) -> str:
    """A column name as it is compared: lower case, with runs of spaces, dashes and dots as one underscore."""
    return re.sub(r"[\s\-.]+", "_", name.strip().lower()).strip("_")


def role_positions(names: Sequence[str], given: Sequence[str] | None = None,
                   known: dict[str, tuple[str, ...]] = KNOWN_NAMES) -> dict[str, int]:
    """The position of each role's column among the columns `names`, found by their names, or by `given`, a list
    naming the columns in order by role ("-" or any other word for a column to skip; columns after the list are
    skipped too). The roles and the names they go by are `known`: a candle's by default, FUNDING_NAMES for a
    funding history.

    Raises CandleDataError saying which role is missing or named twice.

    >>> role_positions(["Open time", "Open", "High", "Low", "Close", "Volume", "Close time"])
    {'time': 0, 'open': 1, 'high': 2, 'low': 3, 'close': 4, 'volume': 5}
    """
    roles = tuple(known)
    example = ",".join(roles)
    if given is not None:
        return _given_positions(len(names), given, roles)
    role_of = _role_of(known)
    found: dict[str, list[int]] = {role: [] for role in roles}
    for position, name in enumerate(names):
        role = role_of.get(normal_name(name))
        if role is not None:
            found[role].append(position)
    for role, positions in found.items():
        if len(positions) > 1:
            named = " and ".join(f"'{names[position]}'" for position in positions)
            raise CandleDataError(f"the columns {named} could both be the {role}: name the columns with --columns "
                                  "(or columns=)")
    missing = [role for role, positions in found.items() if not positions]
    if missing:
        shown = ", ".join(f"'{name}'" for name in names)
        raise CandleDataError(f"no column for {', '.join(missing)} among {shown}: name the columns in order with "
                              f"--columns (or columns=), such as --columns {example}")
    return {role: positions[0] for role, positions in found.items()}


def _given_positions(width: int, given: Sequence[str], roles: tuple[str, ...]) -> dict[str, int]:
    words = [word.strip().lower() for word in given]
    for role in roles:
        if words.count(role) > 1:
            raise CandleDataError(f"--columns names {role} more than once")
    missing = [role for role in roles if role not in words]
    if missing:
        raise CandleDataError(f"--columns lacks {', '.join(missing)} (it names the columns in order, such as "
                              f"{','.join(roles)}, with - for a column to skip)")
    if len(words) > width:
        raise CandleDataError(f"--columns names {len(words)} columns where the data has {width}")
    return {role: words.index(role) for role in roles}
