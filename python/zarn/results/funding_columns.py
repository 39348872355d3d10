"""A recording's funding payments as columns (`Backtest(..., funding=True)`): per payment its minute, swap side,
amount booked into the margin (exactly, negative when paid) and the number of fills recorded before it. The
ledger takes them out of what the fills after them realised, the trades add them to the lives that paid them,
and the accounts add them to the margin of the samples after them."""

from __future__ import annotations

import dataclasses
from decimal import Decimal
from typing import cast

import numpy as np
import numpy.typing as npt
import pyarrow as pa

from ..__core import Codes, Direction
from .exact_ints import Objects, Scaled, scaled, to_decimal
from .fill_columns import fill_columns
from .recorded import Recorded

Ints = npt.NDArray[np.int64]


@dataclasses.dataclass(frozen=True)
class FundingColumns:
    nanos: Ints
    codes: list[Codes]
    directions: list[Direction]
    amounts: Scaled
    fills_before: Ints

    def __len__(self) -> int:
        return len(self.nanos)


def funding_columns(recorded: Recorded) -> FundingColumns:
    """The payments of `recorded`. Kept in the recording's cache: do not change them."""
    return recorded.kept(_funding_columns)


def _funding_columns(recorded: Recorded) -> FundingColumns:
    rows = recorded.funding_rows
    if not rows:  # most runs: no column to parse
        return FundingColumns(np.zeros(0, dtype=np.int64), [], [], Scaled(np.zeros(0, dtype=object), 0,
                                                                          np.zeros(0, dtype=np.int64)),
                              np.zeros(0, dtype=np.int64))
    return FundingColumns(
        nanos=np.array([row[0] for row in rows], dtype=np.int64),
        codes=[row[1] for row in rows],
        directions=[row[2] for row in rows],
        amounts=scaled(cast(pa.StringArray, pa.array([row[3] for row in rows], pa.string()))),
        fills_before=np.array([row[4] for row in rows], dtype=np.int64),
    )


def paid_any(recorded: Recorded) -> bool:
    """Whether the run booked any funding: without, the results skip the columns' work of adding zeros."""
    return bool(recorded.funding_rows)


def between_fills(recorded: Recorded, scale: int) -> Objects:
    """Per fill, at `scale`: the funding paid after the fill before it and before it, which the margin total after
    it holds besides what the fill itself booked."""
    paid = funding_columns(recorded)
    found = np.zeros(len(recorded.rows), dtype=object)
    inside = paid.fills_before < len(found)
    np.add.at(found, paid.fills_before[inside], paid.amounts.at(scale)[inside])
    return found


def per_life(recorded: Recorded, life: npt.NDArray[np.intp], lives: int, scale: int) -> Objects:
    """Per position life (numbered as `life` numbers the fills), at `scale`: the funding its side paid while it
    lived, each payment going to the life of the last fill of its side before it."""
    paid, fills = funding_columns(recorded), fill_columns(recorded)
    found = np.zeros(lives, dtype=object)
    amounts = paid.amounts.at(scale)
    for index, (code, direction) in enumerate(zip(paid.codes, paid.directions)):
        indices = fills.by_side.get((code, direction))
        if indices is None:
            continue
        before = int(np.searchsorted(indices, paid.fills_before[index])) - 1
        if before >= 0:  # a side pays only while it holds what a fill gave it
            found[life[indices[before]]] += amounts[index]
    return found


def since_last_fill(recorded: Recorded, minutes: Ints, last: Ints, scale: int) -> Objects:
    """Per sample, at `scale`: the funding paid at or before its minute (`minutes`, the run's) after its last fill
    (`last`, -1 before the first), which that fill's margin total does not hold yet."""
    paid = funding_columns(recorded)
    if not len(paid):
        return np.zeros(len(minutes), dtype=object)
    start = int(recorded.nanos()[0])
    paid_minutes = (paid.nanos - start) // (60 * 10**9)
    running = np.concatenate([np.zeros(1, dtype=object), np.cumsum(paid.amounts.at(scale))]).astype(object)
    by_minute = np.searchsorted(paid_minutes, minutes, side="right")  # the payments up to the sample's minute
    in_fills = np.searchsorted(paid.fills_before, last, side="right")  # those the last fill's margin holds
    return cast(Objects, running[by_minute] - running[in_fills])


def scale_of(recorded: Recorded) -> int:
    """The fractional digits the payments need."""
    return funding_columns(recorded).amounts.scale


def by_code(recorded: Recorded) -> dict[Codes, Decimal]:
    """Per swap of the run, the funding it booked into the margin, exactly."""
    paid = funding_columns(recorded)
    scale = paid.amounts.scale
    totals = {code: 0 for code in recorded.codes if code.is_swap()}
    for code, amount in zip(paid.codes, paid.amounts.ints.tolist()):
        totals[code] += amount
    return {code: to_decimal(total, scale) for code, total in totals.items()}

