"""Times as the report's charts draw them: the run's own +08:00 wall clock on a browser's UTC time axis."""

from __future__ import annotations

from typing import Any

import numpy as np
import pyarrow as pa
import pyarrow.compute as pc

# Every time of a run is at +08:00, while the browser's time axis counts in UTC: shifting the times by the
# offset makes the axis show the run's own wall clock.
OFFSET_MS = 8 * 3600 * 1000
MINUTE_MS = 60 * 1000


def wall_clock(times: pa.Array | pa.ChunkedArray) -> np.ndarray[Any, np.dtype[np.datetime64]]:
    """A timestamp column as the +08:00 wall clock, to the millisecond."""
    milliseconds: np.ndarray[Any, np.dtype[np.int64]] = pc.cast(times, pa.timestamp("ms", tz="+08:00")).cast(
        pa.int64()).to_numpy(zero_copy_only=False)
    return (milliseconds + OFFSET_MS).astype("datetime64[ms]")
