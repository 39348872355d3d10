"""What the reports of what a data file covers share: its first and last time, also as datetimes, and a short
list of the faults found between them."""

from __future__ import annotations

import datetime
import pathlib
from typing import Sequence

from ..__core import Codes
from .clock import moment, show

SHOWN = 3


class Spanned:
    """A file's instrument, path, count of rows, and first and last time in nanoseconds since the epoch, None when
    it holds nothing."""

    code: Codes
    path: pathlib.Path
    count: int
    first_ns: int | None
    last_ns: int | None

    def described(self, rows: str, faults: Sequence[object], fault: str, none: str, note: str = "") -> str:
        """"CODE: N <rows> from FIRST to LAST", then how many `faults` (each a `fault`, then `note`) and the first
        of them, or `none` when there are none."""
        if self.first_ns is None or self.last_ns is None:
            return f"{self.code}: no {rows} in {self.path}"
        text = f"{self.code}: {self.count} {rows} from {show(self.first_ns)} to {show(self.last_ns)}"
        return text + (f", {counted(faults, fault)}{note}: {few(faults)}" if faults else f", {none}")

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
