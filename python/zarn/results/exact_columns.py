"""Arrow columns for exact decimal figures and for enumeration members.

A figure goes through its exact text once; Arrow parses the text into float64 and into decimal128 column-wide,
which is many times faster than converting each `Decimal` in Python."""

from __future__ import annotations

from decimal import Decimal
from typing import Iterable, Sequence

import numpy as np
import pyarrow as pa
import pyarrow.compute as pc

# The widest decimal Arrow's decimal128 holds.
PRECISION = 38


def texts(values: Sequence[Decimal | None]) -> pa.StringArray:
    """The figures in plain decimal notation; None stays null."""
    # str() takes half the time of format(value, "f") but writes an exponent for some figures (1E-7, 0E-8, 1E+3):
    # those few are written again in plain notation.
    text = [None if value is None else str(value) for value in values]
    exponent = pc.fill_null(pc.match_substring(pa.array(text, pa.string()), "E"), False)
    for index in np.flatnonzero(exponent.to_numpy(zero_copy_only=False)).tolist():
        text[index] = f"{values[index]:f}"
    return pa.array(text, pa.string())


def exact_column(text: pa.StringArray) -> pa.Array:
    """Figures in plain decimal notation (`texts`) as `decimal128(38, s)`, s being the most fractional digits
    any of them has, when every one fits in 38 digits at that scale; otherwise the text itself. Nulls stay."""
    if not len(text) or text.null_count == len(text):
        return text.cast(pa.decimal128(PRECISION, 0))
    unsigned = pc.replace_substring(text, "-", "")
    digits = pc.utf8_length(unsigned)
    point = pc.find_substring(unsigned, ".")
    fraction = pc.if_else(pc.less(point, 0), 0, pc.subtract(pc.subtract(digits, point), 1))
    whole = pc.if_else(pc.less(point, 0), digits, point)
    scale, widest = pc.max(fraction).as_py(), pc.max(whole).as_py()
    if scale + widest <= PRECISION:
        return text.cast(pa.decimal128(PRECISION, scale))
    return text


def floats(text: pa.StringArray) -> pa.Array:
    """Figures in plain decimal notation (`texts`) as float64, for analysis."""
    return text.cast(pa.float64())


def names(members: Iterable[object]) -> pa.DictionaryArray:
    """Enumeration members (or any values) as their names, dictionary-encoded: categoricals in pandas. Each
    distinct member is named once."""
    listed = list(members)
    named = {member: str(member) for member in set(listed)}
    return pa.array(list(map(named.__getitem__, listed)), pa.string()).dictionary_encode()
