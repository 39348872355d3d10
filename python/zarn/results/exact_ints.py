"""Exact figures as Python integers at one decimal scale per column, so that sums and products over many rows
run in numpy's loops over objects rather than as one `Decimal` operation each, and never in the caller's
`decimal` context. The core reads the texts into integers and decimal128 words at 128 bits; a column too wide for
that is parsed by Python's unbounded integers instead. Results go back to decimal128 the same way, or to their
exact text when no decimal128 holds them."""

from __future__ import annotations

import dataclasses
from decimal import Decimal
from typing import cast

import numpy as np
import numpy.typing as npt
import pyarrow as pa

from ..__core import __decimal_words as _decimal_words
from ..__core import __quotients as _quotients
from ..__core import __scaled_texts as _scaled_texts

# The widest decimal Arrow's decimal128 holds.
PRECISION = 38
Objects = npt.NDArray[np.object_]
WORD = 2**64


@dataclasses.dataclass(frozen=True)
class Scaled:
    """Values `ints / 10**scale`, and per value the fractional digits of its own text (`digits`); `words`, the
    bytes of the values as decimal128 at `scale` when they were read from texts and fit (see `decimal_array`)."""

    ints: Objects
    scale: int
    digits: npt.NDArray[np.int64]
    words: bytes | None = None

    def column(self) -> pa.Array | None:
        """The values as decimal128(38, scale), made from `words`; None without them."""
        if self.words is None:
            return None
        return pa.Array.from_buffers(pa.decimal128(PRECISION, self.scale), len(self.ints),
                                     [None, pa.py_buffer(self.words)])

    def at(self, scale: int) -> Objects:
        """The values as integers at the scale `scale`, no smaller than their own."""
        return rescaled(self.ints, self.scale, scale)


def fractional_digits(text: pa.StringArray) -> npt.NDArray[np.int64]:
    """The digits after the point of each figure written in plain decimal notation (ASCII, no nulls)."""
    if not len(text):
        return np.zeros(0, dtype=np.int64)
    offsets = np.frombuffer(text.buffers()[1], dtype=np.int32, count=len(text) + 1, offset=4 * text.offset)
    data = np.frombuffer(text.buffers()[2], dtype=np.uint8, count=int(offsets[-1]))
    # Each figure has one point at most: the figure of a point is the last whose text starts at or before it.
    points = np.flatnonzero(data[offsets[0]:] == ord(".")) + offsets[0]
    owners = np.searchsorted(offsets, points, side="right") - 1
    digits = np.zeros(len(text), dtype=np.int64)
    digits[owners] = offsets[owners + 1] - points - 1
    return digits


def scaled(text: pa.StringArray, digits: npt.NDArray[np.int64] | None = None) -> Scaled:
    """The figures (plain decimal notation, no nulls) at the most fractional digits any of them has; `digits`, when
    given, are their `fractional_digits`. The core reads figures of up to 38 digits at that scale; Python's
    integers read a column with a wider one."""
    digits = fractional_digits(text) if digits is None else digits
    scale = int(digits.max()) if len(digits) else 0
    if not len(text):
        return Scaled(np.zeros(0, dtype=object), scale, digits)
    _, offsets, data = text.buffers()
    read = _scaled_texts(offsets, data, text.offset, len(text), scale)
    if read is None:
        return Scaled(_parsed(text.to_pylist(), scale), scale, digits)
    ints, words = read
    return Scaled(np.array(ints, dtype=object), scale, digits, words)


def _parsed(texts: list[str], scale: int) -> Objects:
    """Plain decimal texts as unbounded integers at `scale`: the digits with the point taken out and the fraction
    padded to `scale` digits."""
    ints = np.empty(len(texts), dtype=object)
    for index, text in enumerate(texts):
        whole, _, fraction = text.partition(".")
        ints[index] = int(whole + fraction.ljust(scale, "0"))
    return ints


def rescaled(ints: Objects, scale: int, to: int) -> Objects:
    """Values at `scale` written at the larger scale `to`."""
    result: Objects = ints * 10 ** (to - scale) if to != scale else ints
    return result


def _bounds(ints: Objects) -> tuple[int, int]:
    return (int(ints.min()), int(ints.max())) if len(ints) else (0, 0)


def smallest_scale(ints: Objects, scale: int) -> int:
    """The fewest fractional digits (at most `scale`) that write every one of `ints / 10**scale` exactly."""
    while scale > 0 and len(ints):
        # Divisibility by 10^j (j ≤ 18) shows in the remainders modulo 10^18, which numpy's gcd takes in int64.
        digits = min(scale, 18)
        common = int(np.gcd.reduce((ints % 10**digits).astype(np.int64)))
        if common:
            while scale > 0 and common % 10 == 0:
                common, scale = common // 10, scale - 1
            return scale
        ints, scale = ints // 10**digits, scale - digits
    return scale if len(ints) else 0


def decimal_array(ints: Objects, scale: int) -> pa.Array | None:
    """`ints / 10**scale` as decimal128(38, scale) when the scale and the widest whole part fit in 38 digits, as
    `exact_column` decides for texts; otherwise None."""
    low, high = _bounds(ints)
    if scale + len(str(max(-low, high) // 10**scale)) > PRECISION:
        return None
    data = np.empty((len(ints), 2), dtype=np.uint64)
    if -(2**63) <= low and high < 2**63:  # numpy's own loops, the high word being the sign
        narrow = ints.astype(np.int64)
        data[:, 0] = narrow.view(np.uint64)
        data[:, 1] = (narrow >> 63).view(np.uint64)
    else:
        data[:, 0] = (ints & (WORD - 1)).astype(np.uint64)
        data[:, 1] = ((ints >> 64) & (WORD - 1)).astype(np.uint64)
    return pa.Array.from_buffers(pa.decimal128(PRECISION, scale), len(ints), [None, pa.py_buffer(data.tobytes())])


def exact_array(ints: Objects, scale: int) -> pa.Array:
    """`ints / 10**scale` as an exact column: decimal128(38, s) at the fewest digits s that write every value,
    when they fit; otherwise their plain texts. The core packs a column whose magnitudes are below 2^127."""
    packed = _decimal_words(ints.tolist(), scale)
    if packed is not None:
        fewest, words = packed
        if words is not None:
            return pa.Array.from_buffers(pa.decimal128(PRECISION, fewest), len(ints), [None, pa.py_buffer(words)])
    else:
        fewest = smallest_scale(ints, scale)
        made = decimal_array(ints // 10 ** (scale - fewest), fewest)
        if made is not None:
            return made
    return pa.array([plain(value, fewest) for value in (ints // 10 ** (scale - fewest)).tolist()], pa.string())


def floats(ints: Objects, scale: int) -> npt.NDArray[np.float64]:
    """The values as float64, each the nearest to the exact value."""
    return quotients(ints, 10**scale)


def quotients(numerators: Objects, denominators: Objects | int) -> npt.NDArray[np.float64]:
    """Each exact quotient as the nearest float64, ties to even, as Python divides its integers; NaN over 0. The
    core divides magnitudes below 2^127 at 128 bits; a column with a wider one is divided by Python."""
    if not len(numerators):
        return np.zeros(0)
    made = _quotients(numerators.tolist(), denominators if isinstance(denominators, int) else denominators.tolist())
    if made is not None:
        return np.frombuffer(made, dtype=np.float64).copy()
    if isinstance(denominators, int):
        return cast(npt.NDArray[np.float64], (numerators / denominators).astype(np.float64))
    nonzero = denominators != 0
    divided = numerators / np.where(nonzero, denominators, 1)
    return cast(npt.NDArray[np.float64], np.where(nonzero, divided, np.nan).astype(np.float64))


def plain(value: int, scale: int) -> str:
    """`value / 10**scale` in plain decimal notation with `scale` fractional digits."""
    digits = str(abs(value)).rjust(scale + 1, "0")
    sign = "-" if value < 0 else ""
    return f"{sign}{digits[:-scale]}.{digits[-scale:]}" if scale else f"{sign}{digits}"


def to_decimal(value: int, scale: int) -> Decimal:
    """`value / 10**scale` as a `Decimal` in its fewest fractional digits, built from its text: exact whatever the
    caller's context."""
    text = plain(value, scale)
    return Decimal(text.rstrip("0").rstrip(".") if scale else text)


def from_decimal(value: Decimal, scale: int) -> int:
    """A `Decimal` of at most `scale` fractional digits as an integer at `scale`, without arithmetic on it."""
    sign, digits, exponent = value.as_tuple()
    magnitude = int("".join(map(str, digits)) or "0")
    shift = scale + cast(int, exponent)
    magnitude = magnitude * 10**shift if shift >= 0 else magnitude // 10 ** (-shift)
    return int(-magnitude if sign else magnitude)


def digits_of(value: Decimal) -> int:
    """The fractional digits of `value` written in plain notation."""
    return max(0, -cast(int, value.as_tuple().exponent))
