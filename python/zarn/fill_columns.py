"""A recording's fills as columns, taken from the `Fill`s once and shared by the tables and the account history.

Each figure goes to its exact text once, with C-level `map`s rather than a Python loop per fill, and Arrow parses
the texts into float64 column-wide."""

from __future__ import annotations

import dataclasses
from operator import attrgetter
from typing import cast

import numpy as np
import numpy.typing as npt
import pyarrow as pa

from .__core import Codes, Direction, Side
from .exact_columns import floats, texts
from .recording import ZONE, Recording

TIME = pa.timestamp("ns", tz=ZONE)
FIGURES = ("size", "price", "fee", "pnl", "held", "entry")


@dataclasses.dataclass(frozen=True)
class FillColumns:
    """Per fill: its time, instrument, direction and side, and each of `FIGURES` as exact text and as float64."""

    time: pa.TimestampArray
    codes: list[Codes]
    directions: list[Direction]
    sides: list[Side]
    text: dict[str, pa.StringArray]
    number: dict[str, npt.NDArray[np.float64]]

    def by_side(self) -> dict[tuple[Codes, Direction], npt.NDArray[np.intp]]:
        """The indices of the fills of each side, (instrument, direction), in fill order."""
        keys: dict[tuple[Codes, Direction], int] = {}
        ids = np.fromiter(map(lambda key: keys.setdefault(key, len(keys)), zip(self.codes, self.directions)),
                          dtype=np.intp, count=len(self.codes))
        return {key: np.flatnonzero(ids == id_) for key, id_ in keys.items()}


def fill_columns(recording: Recording) -> FillColumns:
    """The fills of `recording` as columns. Kept in the recording's cache: do not change them."""
    cached = recording.cache.get("fill_columns")
    if cached is None:
        cached = recording.cache["fill_columns"] = _fill_columns(recording)
    return cast(FillColumns, cached)


def _fill_columns(recording: Recording) -> FillColumns:
    fills = recording.fills
    text = {name: texts(list(map(attrgetter(name), fills))) for name in FIGURES}
    return FillColumns(
        time=cast(pa.TimestampArray, pa.array(list(map(attrgetter("time"), fills)), TIME)),
        codes=list(map(attrgetter("code"), fills)),
        directions=list(map(attrgetter("direction"), fills)),
        sides=list(map(attrgetter("side"), fills)),
        text=text,
        number={name: floats(column).to_numpy(zero_copy_only=False) for name, column in text.items()},
    )
