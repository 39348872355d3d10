"""A recording's fills as columns, taken from its rows once and shared by the tables, the trades and the account
history.

The figures are the engine's plain texts, and the realised P&L goes to its exact text once; Arrow parses the
texts into float64 column-wide."""

from __future__ import annotations

import dataclasses
from typing import cast

import numpy as np
import numpy.typing as npt
import pyarrow as pa

from .__core import Codes, Direction, Side
from .exact_columns import floats, texts
from .fill_book import FillRow
from .recording import ZONE, Recording

TIME = pa.timestamp("ns", tz=ZONE)
FIGURES = ("size", "price", "fee", "pnl", "held", "entry")


@dataclasses.dataclass(frozen=True)
class FillColumns:
    """Per fill: its time, id, instrument, direction, side and remark, and each of `FIGURES` as exact text and as
    float64."""

    time: pa.TimestampArray
    ids: list[str]
    codes: list[Codes]
    directions: list[Direction]
    sides: list[Side]
    remarks: list[str | None]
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
    rows = recording.rows
    nanos, size, price, fee, held, entry, _, _, ids, codes, directions, sides, remarks = (
        map(list, zip(*rows)) if rows else ([] for _ in FillRow._fields))
    figures = {"size": size, "price": price, "fee": fee, "held": held, "entry": entry}
    text = {name: pa.array(figures[name], pa.string()) if name in figures else texts(recording.realised().pnl)
            for name in FIGURES}
    return FillColumns(
        time=cast(pa.TimestampArray, pa.array(nanos, pa.int64()).cast(TIME)),
        ids=ids,
        codes=codes,
        directions=directions,
        sides=sides,
        remarks=remarks,
        text=text,
        number={name: floats(column).to_numpy(zero_copy_only=False) for name, column in text.items()},
    )
