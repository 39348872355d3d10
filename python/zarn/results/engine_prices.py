"""The engine's last prices, worked out from the recorded opening prices: each minute's float64 open becomes the
`Decimal` the engine makes of it, as an integer at one scale, so that figures valued at the last price are exact.

The engine keeps the digits a float means and rounds its exact binary value once, half up: with the float equal
to m / 2^k (m odd), it keeps the most fractional digits s (at most k and 28) that leave m · 5^s / 2^(k − s) below
2^52, one digit fewer when the rounding carries up to 2^52, and drops trailing zeros."""

from __future__ import annotations

import numpy as np
import numpy.typing as npt

from .exact_ints import Objects

LIMIT = 1 << 52  # coefficients at or above this carry more digits than a float
MAX_SCALE = 28


def engine_decimal(value: float) -> tuple[int, int]:
    """The engine's `Decimal` of the finite float `value`, as (coefficient with its sign, scale).

    >>> engine_decimal(0.30000000000000004), engine_decimal(43567.8), engine_decimal(42.0)
    ((3, 1), (435678, 1), (42, 0))
    """
    numerator, denominator = abs(value).as_integer_ratio()
    sign = -1 if value < 0 else 1
    if denominator == 1:
        return sign * numerator, 0
    bits = denominator.bit_length() - 1  # the float is numerator / 2^bits, numerator odd
    scale = _kept_digits(numerator, bits)
    coefficient = _rounded(numerator, bits, scale)
    if coefficient >= LIMIT and scale > 0:
        scale -= 1
        coefficient = _rounded(numerator, bits, scale)
    if coefficient == 0:
        return 0, 0
    while scale and coefficient % 10 == 0:
        coefficient, scale = coefficient // 10, scale - 1
    return sign * coefficient, scale


def _rounded(numerator: int, bits: int, scale: int) -> int:
    """numerator / 2^bits · 10^scale, rounded half up."""
    scaled: int = numerator * 5**scale
    shift = bits - scale
    return scaled if shift == 0 else (scaled >> shift) + ((scaled >> (shift - 1)) & 1)


def _kept_digits(numerator: int, bits: int) -> int:
    most = min(bits, MAX_SCALE)
    scale = 0
    while scale < most and numerator * 5 ** (scale + 1) < 1 << (52 + bits - scale - 1):
        scale += 1
    return scale


def price_ints(opens: npt.NDArray[np.float64]) -> tuple[Objects, int]:
    """The engine's `Decimal` of each opening price, as integers at the most fractional digits any has. Each
    distinct price is converted once."""
    distinct, inverse = np.unique(opens, return_inverse=True)
    made = [engine_decimal(value) for value in distinct.tolist()]
    scale = max((digits for _, digits in made), default=0)
    ints = np.array([coefficient * 10 ** (scale - digits) for coefficient, digits in made] or [0], dtype=object)
    return ints[inverse] if len(opens) else np.zeros(0, dtype=object), scale
