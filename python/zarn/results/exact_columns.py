"""Arrow columns for exact decimal figures and for enumeration members.

A figure goes through the engine's exact text once; Arrow parses the text into float64 and into decimal128
column-wide, which is many times faster than converting each `Decimal` in Python."""

from __future__ import annotations

from typing import Iterable, TypeVar, cast

import numpy as np
import numpy.typing as npt
import pyarrow as pa

from ..__core import __dictionary as _dictionary
from .exact_ints import PRECISION, Scaled, decimal_array, scaled

Member = TypeVar("Member")


def exact_column(text: pa.StringArray, figures: Scaled | None = None) -> pa.Array:
    """Figures in plain decimal notation (`texts`, no nulls) as `decimal128(38, s)`, s being the most fractional
    digits any of them has, when every one fits in 38 digits at that scale; otherwise the text itself. `figures`,
    when given, are the texts already parsed (`exact_ints.scaled`)."""
    parsed = figures if figures is not None else scaled(text)
    # The column read with the texts is this one, except at 38 fractional digits: no digit is left for the 0
    # before the point.
    column = parsed.column()
    made = column if column is not None and parsed.scale < PRECISION else decimal_array(parsed.ints, parsed.scale)
    return text if made is None else made


def floats(text: pa.StringArray) -> pa.Array:
    """Figures in plain decimal notation (`texts`) as float64, for analysis."""
    return text.cast(pa.float64())


def names(members: Iterable[object]) -> pa.DictionaryArray:
    """Enumeration members (or any values) as their names, dictionary-encoded: categoricals in pandas; None stays
    null. Each distinct member is named once, in the order they first appear."""
    indices, distinct = dictionary(members if isinstance(members, list) else list(members))
    nulls = indices < 0
    return pa.DictionaryArray.from_arrays(pa.array(indices, mask=nulls if nulls.any() else None),
                                          pa.array(list(map(str, distinct)), pa.string()))


def dictionary(members: list[Member]) -> tuple[npt.NDArray[np.int32], list[Member]]:
    """Each member's index among the distinct ones (None: -1), and those in the order they first appear; the core
    looks each member up once, in a dict, unless it is the one before it."""
    packed, distinct = _dictionary(cast(list[object], members))
    return np.frombuffer(packed, dtype=np.int32), cast(list[Member], distinct)
