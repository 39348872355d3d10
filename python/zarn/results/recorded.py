"""What a recorder took from a run, as it took it: the times of the samples, a tuple per fill of the engine's
plain texts (`fill_rows`), the instruments, the start's balances and the opening prices. Everything the results
work out is worked out from these."""

from __future__ import annotations

import dataclasses
from decimal import Decimal
from typing import Any, Callable, TypeVar, cast

import numpy as np
import numpy.typing as npt
import pyarrow as pa

from ..__core import Codes, Direction, Timer
from .fill_rows import COLUMNS
from .values import Refused

Made = TypeVar("Made")
NO_SAMPLES = "the recording has no samples: hand recorder.attach(strategy) to Backtest and run it"


@dataclasses.dataclass(frozen=True)
class Recorded:
    """The raw figures of a recording (see `Recording`, which adds what is worked out from them)."""

    codes: tuple[Codes, ...]
    every: Timer
    cash: Decimal
    margin: Decimal
    times: pa.TimestampArray
    rows: tuple[tuple[Any, ...], ...]  # per fill, laid out as `fill_rows.COLUMNS`
    placed: dict[Codes, int]
    cancelled: dict[Codes, int]
    prices: dict[Codes, pa.RecordBatch]
    last_prices: dict[Codes, Decimal]
    refused: tuple[Refused, ...] = ()  # the placements order entry refused, per instrument and reason
    all_accounts: bool = False  # the nav counts both the cash and the margin, whatever the instruments
    strategy: str = ""  # the strategy's class name
    params: str = ""  # the parameters handed to the strategy, as one line of text
    # Per funding payment: (minute in nanoseconds, instrument, direction, the amount booked into the margin as
    # text, negative when paid, the number of fills recorded before it); the engine's count of liquidation events
    # and the margin below zero they left, which the account did not carry (`Context.shortfall`).
    funding_rows: tuple[tuple[int, Codes, Direction, str, int], ...] = ()
    liquidations: int = 0
    shortfall: Decimal = Decimal(0)
    # What the tables and statistics compute from the recording, kept for the next of them; not pickled.
    cache: dict[object, object] = dataclasses.field(default_factory=dict, compare=False, repr=False)

    def kept(self, make: Callable[[Any], Made]) -> Made:
        """What `make` works out of this recording, worked out once: kept in the cache under `make` itself, so
        that the results share it (do not change it)."""
        found = self.cache.get(make)
        if found is None:
            found = self.cache[make] = make(self)
        return cast(Made, found)

    def __getstate__(self) -> dict[str, object]:
        return {name: value for name, value in self.__dict__.items() if name != "cache"}

    def __setstate__(self, state: dict[str, object]) -> None:
        self.__dict__.update({"refused": (), "all_accounts": False, "strategy": "", "params": "", "funding_rows": (),
                              "liquidations": 0, "shortfall": Decimal(0), **state, "cache": {}})
        rows = self.__dict__["rows"]
        if rows and len(rows[0]) < len(COLUMNS):
            self.__dict__["rows"] = _completed(rows)

    def __len__(self) -> int:
        """The number of samples."""
        return len(self.times)

    def nanos(self) -> npt.NDArray[np.int64]:
        """The times of the samples in nanoseconds since the epoch, as an int64 numpy array (do not change it)."""
        return self.kept(_nanos)


# The fields a fill's row gained after the first releases, at its end, with the value every fill of a recording
# saved before had: all orders were limits before the order kinds, and none was a liquidation's before those.
_ADDED_LATER = {"kind": "limit", "liquidation": False}


def _completed(rows: tuple[tuple[Any, ...], ...]) -> tuple[tuple[Any, ...], ...]:
    """The rows of an older recording, each with the fields it lacks at their defaults. Rows that lack more than
    those are left as they are, for the reader of the recording to refuse."""
    missing = COLUMNS[len(rows[0]):]
    if any(name not in _ADDED_LATER for name in missing):
        return rows
    defaults = tuple(_ADDED_LATER[name] for name in missing)
    return tuple(row + defaults for row in rows)


def _nanos(recorded: Recorded) -> npt.NDArray[np.int64]:
    return cast(npt.NDArray[np.int64], recorded.times.cast(pa.int64()).to_numpy())
