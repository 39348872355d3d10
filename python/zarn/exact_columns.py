"""Arrow columns for exact decimal figures and for enumeration members."""

from __future__ import annotations

from decimal import Decimal
from typing import Iterable, Sequence

import pyarrow as pa

# The widest decimal Arrow's decimal128 holds.
PRECISION = 38


def exact_column(values: Sequence[Decimal | None]) -> pa.Array:
    """The figures as `decimal128(38, s)`, s being the most fractional digits any of them has, when every one fits
    in 38 digits at that scale; otherwise as their exact text (a string column). None stays null."""
    present = [value for value in values if value is not None]
    exponents = [value.as_tuple().exponent for value in present]
    scale = max((-int(exponent) for exponent in exponents), default=0)
    scale = max(scale, 0)
    digits = max((value.adjusted() + 1 for value in present if value), default=1)
    if max(digits, 1) + scale <= PRECISION:
        return pa.array(values, pa.decimal128(PRECISION, scale))
    return pa.array([None if value is None else f"{value:f}" for value in values], pa.string())


def floats(values: Iterable[Decimal | None]) -> pa.Array:
    """The figures as float64, for analysis."""
    return pa.array([None if value is None else float(value) for value in values], pa.float64())


def names(members: Iterable[object]) -> pa.DictionaryArray:
    """Enumeration members (or any values) as their names, dictionary-encoded: categoricals in pandas."""
    return pa.array([str(member) for member in members], pa.string()).dictionary_encode()
