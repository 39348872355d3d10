"""A recording's fills as columns, taken from its rows once and shared by the ledger, the tables, the trades and
the accounts: the engine's texts as they are, each figure as float64 and exactly (`exact_ints`), the order's
fields, and the flags and side indices the rest reads."""

from __future__ import annotations

import dataclasses
import itertools
from typing import Any, Sequence, cast

import numpy as np
import numpy.typing as npt
import pyarrow as pa

from ..__core import Codes, Direction, Side
from ..__core import __figure_texts as _core_figure_texts
from ..__core import __row_columns as _row_columns
from .exact_columns import dictionary, floats
from .exact_ints import Scaled, fractional_digits, scaled
from .fill_rows import AT, FIELDS, FIGURES
from .recorded import Recorded
from .values import ZONE

TIME = pa.timestamp("ns", tz=ZONE)
Flags = npt.NDArray[np.bool_]


@dataclasses.dataclass(frozen=True)
class FillColumns:
    """Per fill: its time (`nanos`, `time`), id, instrument, direction, side, remark and order kind; whether it is on a spot
    pair, a buy, of a long side, a liquidation's, and whether it adds to its side; each of `FIGURES` as text, float64 and exactly.
    `by_side` holds the indices of the fills of each side, (instrument, direction), in fill order, the sides in
    the order of their first fills."""

    nanos: npt.NDArray[np.int64]
    time: pa.TimestampArray
    ids: list[str]
    codes: list[Codes]
    directions: list[Direction]
    sides: list[Side]
    remarks: list[str | None]
    kinds: list[str]  # the orders' kinds: "limit", "market" or "stop"
    liquidation: Flags  # the closing fills of liquidations
    spot: Flags
    buy: Flags
    long: Flags
    adds: Flags
    text: dict[str, pa.StringArray]
    number: dict[str, npt.NDArray[np.float64]]
    exact: Exact
    by_side: dict[tuple[Codes, Direction], npt.NDArray[np.intp]]

    def __len__(self) -> int:
        return len(self.nanos)


class Exact(dict[str, Scaled]):
    """The figures exactly, each column parsed when first asked for: most results need only some of them."""

    def __init__(self, figures: pa.StringArray, digits: npt.NDArray[np.int64]):
        super().__init__()
        self._figures, self._digits = figures, digits
        self._count = len(figures) // len(FIGURES)

    def __missing__(self, name: str) -> Scaled:
        index, count = FIGURES.index(name), self._count
        parsed = scaled(cast(pa.StringArray, self._figures.slice(index * count, count)),
                        self._digits[index * count:(index + 1) * count])
        self[name] = parsed
        return parsed


def times(nanos: npt.NDArray[np.int64], valid: Flags | None = None) -> pa.TimestampArray:
    """Nanoseconds since the epoch as zoned timestamps (null where not `valid`): an int64 column viewed as
    timestamps, which costs a tenth of Arrow's conversion to a zoned type."""
    ints = pa.array(nanos, pa.int64(), mask=None if valid is None else ~valid)
    return cast(pa.TimestampArray, ints.view(TIME))


def fill_columns(recorded: Recorded) -> FillColumns:
    """The fills of `recorded` as columns. Kept in the recording's cache: do not change them."""
    return recorded.kept(_fill_columns)


def _fill_columns(recorded: Recorded) -> FillColumns:
    rows = recorded.rows
    count = len(rows)
    fields = ("nanos", *FIELDS)
    listed: dict[str, Any] = dict(zip(fields, _row_columns(rows, [AT[name] for name in fields])))
    codes, directions, sides = listed["code"], listed["direction"], listed["side"]
    figures, digits = _figure_texts(rows)
    text = {name: cast(pa.StringArray, figures.slice(index * count, count)) for index, name in enumerate(FIGURES)}
    numbers = floats(figures).to_numpy(zero_copy_only=False)
    # Per distinct member (a few) what the fills need of it, then per fill by its member's index.
    code_of, distinct_codes = dictionary(codes)
    code_values = np.array([int(code) for code in distinct_codes], dtype=np.int64)[code_of]
    spot = np.array([code.is_spot() for code in distinct_codes], dtype=np.bool_)[code_of]
    side_of, distinct_sides = dictionary(sides)
    buy = np.array([side == Side.Buy for side in distinct_sides], dtype=np.bool_)[side_of]
    direction_of, distinct_directions = dictionary(directions)
    long = np.array([direction == Direction.Long for direction in distinct_directions], dtype=np.bool_)[direction_of]
    # The sides in the order of their first fills.
    _, firsts, side_ids = np.unique(2 * code_values + long, return_index=True, return_inverse=True)
    by_side = {(codes[first], directions[first]): np.flatnonzero(side_ids == id_)
               for id_, first in sorted(enumerate(firsts.tolist()), key=lambda pair: pair[1])}
    nanos = np.array(listed["nanos"], dtype=np.int64)
    return FillColumns(
        nanos=nanos, time=times(nanos),
        ids=listed["id"], codes=codes, directions=directions, sides=sides,
        remarks=listed["remark"], kinds=listed["kind"],
        liquidation=np.fromiter(listed["liquidation"], np.bool_, count),
        spot=spot, buy=buy, long=long, adds=long == buy, text=text,
        number={name: numbers[index * count:(index + 1) * count] for index, name in enumerate(FIGURES)},
        exact=Exact(figures, digits),
        by_side=by_side,
    )


def _figure_texts(rows: Sequence[tuple[Any, ...]]) -> tuple[pa.StringArray, npt.NDArray[np.int64]]:
    """Every figure's text in one column, figure after figure, so that each step of parsing is one call for all of
    them; and the fractional digits of each. The core copies the texts out of the rows in one pass; Arrow makes
    the column of texts that pass 2 GiB."""
    made = _core_figure_texts(rows, AT[FIGURES[0]], len(FIGURES))
    if made is None:
        texts = _row_columns(rows, [AT[name] for name in FIGURES])
        figures = cast(pa.StringArray, pa.array(list(itertools.chain.from_iterable(texts)), pa.string()))
        return figures, fractional_digits(figures)
    offsets, data, digits = made
    figures = pa.Array.from_buffers(pa.string(), len(rows) * len(FIGURES),
                                    [None, pa.py_buffer(offsets), pa.py_buffer(data)])
    return cast(pa.StringArray, figures), np.frombuffer(digits, dtype=np.int64)
