"""Wall-clock times at +08:00, the offset of every time zarn shows, as text and as nanoseconds since the epoch."""

from __future__ import annotations

import datetime

MINUTE_NS = 60 * 10**9
SHANGHAI = datetime.timezone(datetime.timedelta(hours=8))
TIME_FORM = "YYYY-MM-DD[ HH:MM[:SS]]"

_FORMATS = ("%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%d")
_EPOCH = datetime.datetime(1970, 1, 1, 8, tzinfo=SHANGHAI)  # the Unix epoch, seen at +08:00
_NS_PER_MICROSECOND = 1000


def parse_time(text: str) -> int:
    """Nanoseconds since the epoch of `text`, a wall-clock time at +08:00 in one of the forms of TIME_FORM.

    Raises ValueError naming the text when it has none of them."""
    for form in _FORMATS:
        try:
            moment = datetime.datetime.strptime(text, form)
        except ValueError:
            continue
        return nanos(moment.replace(tzinfo=SHANGHAI))
    raise ValueError(f"'{text}' is not a time of the form {TIME_FORM} at +08:00")


def nanos(moment: datetime.datetime) -> int:
    """Nanoseconds since the epoch of an aware datetime, exactly (integer arithmetic, no float)."""
    return (moment - _EPOCH) // datetime.timedelta(microseconds=1) * _NS_PER_MICROSECOND


def moment(ns: int) -> datetime.datetime:
    """The aware datetime at +08:00 of a time given in nanoseconds since the epoch (to the microsecond)."""
    return _EPOCH + datetime.timedelta(microseconds=ns // _NS_PER_MICROSECOND)


def show(ns: int) -> str:
    """The display form of a time given in nanoseconds since the epoch, such as 2024-01-02 09:30:00 +08:00."""
    return moment(ns).strftime("%Y-%m-%d %H:%M:%S +08:00")
