"""What the reports of what a data file covers share: its first and last time, also as datetimes, and a short
list of the faults found between them."""

from __future__ import annotations

import datetime
from typing import Sequence

from .clock import moment

SHOWN = 3


class Spanned:
    """A file's first and last time in nanoseconds since the epoch, None when it holds nothing."""

    first_ns: int | None
    last_ns: int | None

    @property
    def first(self) -> datetime.datetime | None:
        return None if self.first_ns is None else moment(self.first_ns)

    @property
    def last(self) -> datetime.datetime | None:
        return None if self.last_ns is None else moment(self.last_ns)


def counted(items: Sequence[object], noun: str) -> str:
    """How many `items` there are as "N <noun>s" (one without the s)."""
    return f"{len(items)} {noun}{'s' if len(items) > 1 else ''}"


def few(items: Sequence[object]) -> str:
    """The first SHOWN of `items`, then how many more there are."""
    shown = "; ".join(str(item) for item in items[:SHOWN])
    return shown + (f"; and {len(items) - SHOWN} more" if len(items) > SHOWN else "")
