"""The engine's own decimal arithmetic, on Python integers, so that a figure the engine works out at every minute
(the unrealised P&L) can be worked out afterwards from the recorded figures, digit for digit, instead of being
read at every minute.

A figure is a coefficient and a scale, elementwise in numpy arrays. Every operation is exact, then rounded as the
engine rounds: it drops the fewest trailing digits that bring the scale to 28 or less and the coefficient below
2^96, to nearest with ties to even; when that rounding carries up to 2^96, one more digit goes."""

from __future__ import annotations

import numpy as np
import numpy.typing as npt

from .exact_ints import Objects

Scales = npt.NDArray[np.int64]
MAX_SCALE = 28
LIMIT = 2**96
POWERS = np.array([10**k for k in range(2 * MAX_SCALE + 32)], dtype=object)  # POWERS[k] = 10^k


def fitted(coefficients: Objects, scales: Scales) -> tuple[Objects, Scales]:
    """Exact results rounded as the engine rounds them. Most need nothing; those that do go one by one."""
    coefficients, scales = coefficients.copy(), scales.copy()
    if not len(coefficients):
        return coefficients, scales
    outside = np.flatnonzero((scales > MAX_SCALE) | (np.abs(coefficients) >= LIMIT))
    for index in outside.tolist():
        coefficients[index], scales[index] = fit(int(coefficients[index]), int(scales[index]))
    return coefficients, scales


def fit(coefficient: int, scale: int) -> tuple[int, int]:
    """One exact result rounded as the engine rounds it."""
    magnitude = abs(coefficient)
    above = magnitude >> 96
    dropped = max(scale - MAX_SCALE, len(str(above)) if above else 0)
    if dropped > scale:
        raise OverflowError("Decimal overflow")
    if not dropped:
        return coefficient, scale
    kept, removed = divmod(magnitude, 10**dropped)
    half = 10**dropped // 2
    rounded = kept + (removed > half or (removed == half and kept & 1))
    if rounded >= LIMIT:  # only 2^96 - 1 rounds up so far: one more digit goes
        if dropped == scale:
            raise OverflowError("Decimal overflow")
        rounded, dropped = LIMIT // 10 + 1, dropped + 1
    return (-rounded if coefficient < 0 else rounded), scale - dropped


def added(a: tuple[Objects, Scales], b: tuple[Objects, Scales]) -> tuple[Objects, Scales]:
    """a + b, elementwise."""
    scales = np.maximum(a[1], b[1])
    return fitted(a[0] * POWERS[scales - a[1]] + b[0] * POWERS[scales - b[1]], scales)


def subtracted(a: tuple[Objects, Scales], b: tuple[Objects, Scales]) -> tuple[Objects, Scales]:
    """a − b, elementwise."""
    return added(a, (-b[0], b[1]))


def multiplied(a: tuple[Objects, Scales], b: tuple[Objects, Scales]) -> tuple[Objects, Scales]:
    """a × b, elementwise."""
    return fitted(a[0] * b[0], a[1] + b[1])


def zeros(count: int) -> tuple[Objects, Scales]:
    """`count` zeros at scale 0, the engine's sum before its first term."""
    return np.zeros(count, dtype=object), np.zeros(count, dtype=np.int64)
