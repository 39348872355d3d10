"""Exact figures as Python integers at one decimal scale per column, so that sums and products over many rows
run in numpy's loops over objects rather than as one `Decimal` operation each. Arrow parses the texts into
decimal128 and its 16-byte words become the integers; the results go back to decimal128 the same way."""

from __future__ import annotations

import dataclasses
from typing import Any

import numpy as np
import numpy.typing as npt
import pyarrow as pa
import pyarrow.compute as pc

from .exact_columns import PRECISION

Objects = npt.NDArray[np.object_]
WORD = 2**64


@dataclasses.dataclass(frozen=True)
class Scaled:
    """Values `ints / 10**scale`, and per value the fractional digits of its own text (`digits`)."""

    ints: Objects
    scale: int
    digits: npt.NDArray[np.int64]


def fractional_digits(text: pa.StringArray) -> npt.NDArray[np.int64]:
    """The digits after the point of each figure written in plain decimal notation."""
    point = pc.find_substring(text, ".")
    length = pc.utf8_length(text)
    digits = pc.if_else(pc.less(point, 0), 0, pc.subtract(pc.subtract(length, point), 1))
    return np.asarray(digits.to_numpy(zero_copy_only=False), dtype=np.int64)


def scaled(text: pa.StringArray) -> Scaled | None:
    """The figures at the most fractional digits any of them has; None when they do not all fit decimal128 there."""
    digits = fractional_digits(text)
    scale = int(digits.max()) if len(digits) else 0
    if scale > PRECISION:
        return None
    try:
        decimals = text.cast(pa.decimal128(PRECISION, scale))
    except pa.ArrowInvalid:  # a figure with more than 38 digits at that scale
        return None
    return Scaled(integers(decimals), scale, digits)


def integers(decimals: pa.Array) -> Objects:
    """A decimal128 array's unscaled values as Python integers (no nulls)."""
    words = np.frombuffer(decimals.buffers()[1], dtype=np.int64, count=2 * len(decimals),
                          offset=16 * decimals.offset).reshape(-1, 2)
    low, high = words[:, 0], words[:, 1]
    if np.array_equal(high, low >> 63):  # every value fits 64 bits
        return low.astype(object)
    result: Objects = high.astype(object) * WORD + low.view(np.uint64).astype(object)
    return result


def rescaled(ints: Objects, scale: int, to: int) -> Objects:
    """Values at `scale` written at the larger scale `to`."""
    result: Objects = ints * 10 ** (to - scale) if to != scale else ints
    return result


def decimal_array(ints: Objects, scale: int) -> pa.Array | None:
    """`ints / 10**scale` as decimal128(38, scale) when the scale and the widest whole part fit in 38 digits, as
    `exact_column` decides for texts; otherwise None."""
    if scale + whole_digits(ints, scale) > PRECISION:
        return None
    data = np.empty((len(ints), 2), dtype=np.uint64)
    data[:, 0] = (ints & (WORD - 1)).astype(np.uint64)
    data[:, 1] = ((ints >> 64) & (WORD - 1)).astype(np.uint64)
    return pa.Array.from_buffers(pa.decimal128(PRECISION, scale), len(ints), [None, pa.py_buffer(data.tobytes())])


def whole_digits(ints: Objects, scale: int) -> int:
    """The most digits before the point among `ints / 10**scale` (a value below 1 has one, its 0)."""
    if not len(ints):
        return 0
    largest: Any = max(abs(ints.min()), abs(ints.max())) // 10**scale
    return len(str(largest))


def floats(ints: Objects, scale: int) -> npt.NDArray[np.float64]:
    """The values as float64, each the nearest to the exact value."""
    result: npt.NDArray[np.float64] = (ints / 10**scale).astype(np.float64) if len(ints) else np.zeros(0)
    return result
