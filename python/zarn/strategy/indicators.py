"""Common indicators in numpy, with TA-Lib's names, parameters and values, for strategies without TA-Lib: each takes
whole columns and gives one value per row (NaN until enough rows), a value depending on its row and the ones
before it only. `Strategy.indicator` takes them as functions or, by their TA-Lib names, as text."""

from __future__ import annotations

from typing import Callable

import numpy as np
import numpy.typing as npt

FloatArray = npt.NDArray[np.float64]


def sma(real: npt.ArrayLike, timeperiod: int = 30) -> FloatArray:
    """The simple moving average of the last `timeperiod` values.

    >>> sma([1.0, 2.0, 3.0, 4.0], timeperiod=2).tolist()
    [nan, 1.5, 2.5, 3.5]
    """
    values = _series(real)
    out = _nans(len(values))
    period = _period("timeperiod", timeperiod)
    if len(values) >= period:
        # Running sums, as TA-Lib keeps them: one pass whatever the period.
        sums = np.cumsum(np.concatenate([[0.0], values]))
        out[period - 1:] = (sums[period:] - sums[:-period]) / period
    return out


def ema(real: npt.ArrayLike, timeperiod: int = 30) -> FloatArray:
    """The exponential moving average with the factor 2 / (timeperiod + 1), starting from the simple average of
    the first `timeperiod` values.

    >>> ema([1.0, 2.0, 3.0, 4.0], timeperiod=2).round(4).tolist()
    [nan, 1.5, 2.5, 3.5]
    """
    values = _series(real)
    period = _period("timeperiod", timeperiod)
    return _ema(values, period, period - 1)


def rsi(real: npt.ArrayLike, timeperiod: int = 14) -> FloatArray:
    """The relative strength index in percent: Wilder's averages of the gains and the losses from one value to the
    next, starting from their simple averages over the first `timeperiod` changes.

    >>> rsi([1.0, 2.0, 1.5, 2.5, 3.0], timeperiod=2).round(2).tolist()
    [nan, nan, 66.67, 85.71, 90.91]
    """
    values = _series(real)
    period = _period("timeperiod", timeperiod)
    changes = np.diff(values)
    gains = _wilder(np.maximum(changes, 0.0), period)
    losses = _wilder(np.maximum(-changes, 0.0), period)
    total = gains + losses
    with np.errstate(invalid="ignore", divide="ignore"):
        index = np.where(total == 0, 0.0, 100.0 * gains / total)
    return np.concatenate([[np.nan], index]) if len(values) else _nans(0)


def bollinger(real: npt.ArrayLike, timeperiod: int = 5, nbdevup: float = 2.0,
              nbdevdn: float = 2.0) -> tuple[FloatArray, FloatArray, FloatArray]:
    """Bollinger bands (TA-Lib's BBANDS): the upper band, the simple moving average, the lower band, the bands
    `nbdevup` and `nbdevdn` standard deviations (of the window, not of a sample) away from the average.

    >>> upper, middle, lower = bollinger([1.0, 3.0, 1.0, 3.0], timeperiod=2, nbdevup=1, nbdevdn=1)
    >>> upper.tolist(), middle.tolist(), lower.tolist()
    ([nan, 3.0, 3.0, 3.0], [nan, 2.0, 2.0, 2.0], [nan, 1.0, 1.0, 1.0])
    """
    values = _series(real)
    period = _period("timeperiod", timeperiod)
    middle = _nans(len(values))
    deviation = _nans(len(values))
    if len(values) >= period:
        windows = np.lib.stride_tricks.sliding_window_view(values, period)
        middle[period - 1:] = windows.mean(axis=1)
        deviation[period - 1:] = windows.std(axis=1)
    return middle + float(nbdevup) * deviation, middle, middle - float(nbdevdn) * deviation


def atr(high: npt.ArrayLike, low: npt.ArrayLike, close: npt.ArrayLike, timeperiod: int = 14) -> FloatArray:
    """The average true range: Wilder's average of each row's true range (the high less the low, widened to the
    previous close), starting from the simple average of the first `timeperiod` ranges after the first row.

    >>> atr([3.0, 4.0, 5.0], [1.0, 2.0, 3.0], [2.0, 3.0, 4.0], timeperiod=1).tolist()
    [nan, 2.0, 2.0]
    """
    highs, lows, closes = _series(high), _series(low), _series(close)
    period = _period("timeperiod", timeperiod)
    previous = closes[:-1]
    ranges = np.maximum(highs[1:], previous) - np.minimum(lows[1:], previous)
    return np.concatenate([[np.nan], _wilder(ranges, period)]) if len(closes) else _nans(0)


def macd(real: npt.ArrayLike, fastperiod: int = 12, slowperiod: int = 26,
         signalperiod: int = 9) -> tuple[FloatArray, FloatArray, FloatArray]:
    """The moving average convergence/divergence: the fast less the slow exponential average (both starting at
    the row where the slow one can), its signal line (the exponential average of it) and their difference, all
    from the row where the signal line starts, as TA-Lib gives them.

    >>> line, signal, histogram = macd([float(x) for x in range(10)], fastperiod=2, slowperiod=3, signalperiod=2)
    >>> line.tolist()[2:5], signal.tolist()[2:5], histogram.tolist()[2:5]
    ([nan, 0.5, 0.5], [nan, 0.5, 0.5], [nan, 0.0, 0.0])
    """
    values = _series(real)
    fast, slow = sorted((_period("fastperiod", fastperiod), _period("slowperiod", slowperiod)))
    signal_period = _period("signalperiod", signalperiod)
    line = _ema(values, fast, slow - 1) - _ema(values, slow, slow - 1)
    signal = _nans(len(values))
    signal[slow - 1:] = _ema(line[slow - 1:], signal_period, signal_period - 1)
    line[:slow + signal_period - 2] = np.nan
    return line, signal, line - signal


# The functions by their TA-Lib names, for `Strategy.indicator` given a name without TA-Lib installed.
BY_TALIB_NAME: dict[str, Callable[..., object]] = {
    "SMA": sma, "EMA": ema, "RSI": rsi, "BBANDS": bollinger, "ATR": atr, "MACD": macd,
}


def _series(values: npt.ArrayLike) -> FloatArray:
    series = np.asarray(values, dtype=np.float64)
    if series.ndim != 1:
        raise ValueError(f"an indicator takes one-dimensional columns, not an array of shape {series.shape}")
    return series


def _period(name: str, value: int) -> int:
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)) or value < 1:
        raise ValueError(f"{name} must be a whole number of at least 1, not {value!r}")
    return int(value)


def _nans(length: int) -> FloatArray:
    return np.full(length, np.nan)


def _ema(values: FloatArray, period: int, first: int) -> FloatArray:
    """The exponential average of `period` from row `first` on, seeded with the mean of the `period` values up
    to that row. Each value needs the one before: a loop over plain floats, once per run."""
    out = _nans(len(values))
    if first >= len(values):
        return out
    factor = 2.0 / (period + 1)
    average = float(values[first - period + 1:first + 1].mean())
    out[first] = average
    following = values[first + 1:].tolist()
    smoothed = [0.0] * len(following)
    for index, value in enumerate(following):
        average = (value - average) * factor + average
        smoothed[index] = average
    out[first + 1:] = smoothed
    return out


def _wilder(values: FloatArray, period: int) -> FloatArray:
    """Wilder's average of `period` over `values`: the mean of the first `period` at row period - 1, then each new
    value weighted 1 / period."""
    out = _nans(len(values))
    if period > len(values):
        return out
    average = float(values[:period].mean())
    out[period - 1] = average
    following = values[period:].tolist()
    smoothed = [0.0] * len(following)
    for index, value in enumerate(following):
        average = (average * (period - 1) + value) / period
        smoothed[index] = average
    out[period:] = smoothed
    return out
