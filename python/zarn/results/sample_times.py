"""When a recording samples the account: at the start, at every timer event of one period before the last
minute, and at the last minute (the stop, or the clock's minute when the recording is taken during the run).

The events follow from the clock alone, `Timer.Minutely` at every minute, `Timer.Hourly` at minute 0 and
`Timer.Daily` at 00:00 of the +08:00 wall clock, so the recorder keeps no time per event."""

from __future__ import annotations

import numpy as np
import numpy.typing as npt

from ..__core import Timer

MINUTE_NS = 60 * 10**9
OFFSET_NS = 8 * 60 * MINUTE_NS  # +08:00
PERIODS = {Timer.Minutely: 1, Timer.Hourly: 60, Timer.Daily: 1440}  # minutes between two events of a timer
Nanos = npt.NDArray[np.int64]


def event_times(first: int, last: int, every: Timer) -> Nanos:
    """The times (nanoseconds since the epoch) of the events of `every` from the minute `first` up to, not
    including, the minute `last`."""
    minutes = first + MINUTE_NS * np.arange(max(0, (last - first) // MINUTE_NS), dtype=np.int64)
    period = PERIODS[every]
    if period == 1:
        return minutes
    events: Nanos = minutes[((minutes + OFFSET_NS) // MINUTE_NS) % period == 0]
    return events
