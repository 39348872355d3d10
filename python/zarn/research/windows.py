"""The windows of a walk-forward analysis: a training span to choose parameters on, and the test span right after
it to run them on, moved forward by a step. Times are whole minutes at +08:00, as nanoseconds since the epoch."""

from __future__ import annotations

import dataclasses
import datetime
import re
from typing import Any

from ..data.clock import MINUTE_NS, moment, nanos, parse_time

_DURATION = re.compile(r"(\d+)(min|h|d)")
_UNIT_MINUTES = {"min": 1, "h": 60, "d": 1440}


@dataclasses.dataclass(frozen=True)
class Window:
    """Training minutes `train_begin` up to `test_begin` (excluded), then test minutes up to `test_end`
    (excluded)."""

    train_begin: int
    test_begin: int
    test_end: int

    def train_span(self) -> tuple[str, str]:
        """`begin` and `end` of a training backtest: its last minute is the one before the test begins."""
        return _shown(self.train_begin), _shown(self.test_begin - MINUTE_NS)

    def test_span(self) -> tuple[str, str]:
        """`begin` and `end` of the test backtest."""
        return _shown(self.test_begin), _shown(self.test_end - MINUTE_NS)


def windows(begin: Any, end: Any, train: Any, test: Any, step: Any, anchored: bool) -> list[Window]:
    """Every window whose test span ends by `end` (its last minute included): the first trains from `begin`, each
    next one starts `step` later (only its test when `anchored`, whose training always starts at `begin`).
    `step` None means `test`, so that the test spans follow one another. Raises ValueError for spans that give
    no window or whose test spans would overlap."""
    first, last = _time(begin, "begin"), _time(end, "end")
    train_ns, test_ns = _duration(train, "train"), _duration(test, "test")
    step_ns = test_ns if step is None else _duration(step, "step")
    if step_ns < test_ns:
        raise ValueError("step must be at least test, so that no minute is tested twice")
    found = []
    test_begin = first + train_ns
    while test_begin + test_ns <= last + MINUTE_NS:
        found.append(Window(first if anchored else test_begin - train_ns, test_begin, test_begin + test_ns))
        test_begin += step_ns
    if not found:
        raise ValueError(f"from begin to end there is no room for train ({_shown_span(train_ns)}) and then test "
                         f"({_shown_span(test_ns)})")
    return found


def _time(value: Any, name: str) -> int:
    if isinstance(value, datetime.datetime) and value.tzinfo is not None:
        found = nanos(value)
    elif isinstance(value, str):
        found = parse_time(value)
    else:
        raise TypeError(f"{name} must be a time text or an aware datetime, not {type(value).__name__}")
    if found % MINUTE_NS:
        raise ValueError(f"{name} must be a whole minute, not {value!r}")
    return found


def _duration(value: Any, name: str) -> int:
    """Nanoseconds of a `timedelta` or of a text such as "90min", "12h" or "7d"; whole minutes, at least one."""
    if isinstance(value, datetime.timedelta):
        found = value // datetime.timedelta(microseconds=1) * 1000
    elif isinstance(value, str) and (matched := _DURATION.fullmatch(value)):
        found = int(matched[1]) * _UNIT_MINUTES[matched[2]] * MINUTE_NS
    else:
        raise ValueError(f"{name} must be a timedelta or a text such as '90min', '12h' or '7d', not {value!r}")
    if found <= 0 or found % MINUTE_NS:
        raise ValueError(f"{name} must be a positive whole number of minutes, not {value!r}")
    return found


def _shown(ns: int) -> str:
    return moment(ns).strftime("%Y-%m-%d %H:%M")


def _shown_span(ns: int) -> str:
    return str(datetime.timedelta(microseconds=ns // 1000))
