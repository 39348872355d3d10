"""The figures of the statistics sheet, worked out from float64 columns: the nav curve's return, risk and drawdowns
and the closed trades' figures. The formulas are in the guide's results section."""

from __future__ import annotations

import datetime
import math
from typing import Any

import numpy as np
import numpy.typing as npt

from .trade_columns import TradeColumns

YEAR = datetime.timedelta(days=365)  # crypto trades every day of the year
PERIODS = {"Minutely": 1, "Hourly": 60, "Daily": 1440}  # minutes between two samples
NAN = math.nan
Floats = npt.NDArray[np.float64]


def nav_figures(nav: Floats, nanos: npt.NDArray[np.int64], period_minutes: int) -> dict[str, Any]:
    """The figures of a nav curve sampled every `period_minutes` at the times `nanos` (nanoseconds since the
    epoch): `return_pct`, `return_ann_pct`, the risk ratios, `calmar` and the drawdowns, as on the sheet."""
    total = ratio(nav[-1], nav[0]) - 1
    annual = _annualised(total, span(int(nanos[-1] - nanos[0])))
    values: dict[str, Any] = {"return_pct": 100 * total, "return_ann_pct": 100 * annual}
    values.update(_risk(nav, period_minutes))
    drawdown = _drawdowns(nav, nanos)
    values["calmar"] = annual / abs(drawdown["max_drawdown_pct"] / 100) if drawdown["max_drawdown_pct"] else NAN
    values.update(drawdown)
    return values


def buy_and_hold(opens: dict[Any, Floats]) -> dict[Any, float]:
    """Per instrument, the return in percent of holding it from the first opening price to the last."""
    return {code: 100 * (ratio(prices[-1], prices[0]) - 1) if len(prices) else NAN for code, prices in opens.items()}


def ratio(a: float, b: float) -> float:
    return float(a) / float(b) if b > 0 else NAN


def _annualised(total: float, duration: datetime.timedelta) -> float:
    """The total return as a yearly rate compounded over 365-day years."""
    years = duration / YEAR
    if not years or not total > -1:
        return NAN
    try:
        return math.exp(math.log1p(total) / years) - 1
    except OverflowError:  # a short run's gain compounded over a year
        return math.inf


def _risk(nav: Floats, period_minutes: int) -> dict[str, float]:
    """Volatility, Sharpe and Sortino ratios of the returns from each sample to the next, annualised with the
    number of sampling periods in 365 days; no risk-free rate."""
    returns = nav[1:] / nav[:-1] - 1 if len(nav) > 1 and np.all(nav[:-1] > 0) else np.zeros(0)
    if len(returns) < 2:
        return {"volatility_ann_pct": NAN, "sharpe": NAN, "sortino": NAN}
    scale = math.sqrt(YEAR / datetime.timedelta(minutes=period_minutes))
    mean, deviation = _mean_and_deviation(returns)
    downside = math.sqrt(float(np.sum(np.minimum(returns, 0.0) ** 2)) / len(returns))
    return {
        "volatility_ann_pct": 100 * deviation * scale,
        "sharpe": mean / deviation * scale if deviation else NAN,
        "sortino": mean / downside * scale if downside else NAN,
    }


def _drawdowns(nav: Floats, nanos: npt.NDArray[np.int64]) -> dict[str, Any]:
    """The deepest and the average trough of the drawdown periods, and their longest and average durations. A
    period runs from the peak before the nav falls below it to the sample where it is back, or to the end."""
    drawdown = nav / np.maximum.accumulate(nav) - 1
    below = drawdown < 0
    starts = np.flatnonzero(below & ~np.concatenate([[False], below[:-1]]))
    if not len(starts):
        zero = datetime.timedelta(0)
        return {"max_drawdown_pct": 0.0, "avg_drawdown_pct": 0.0, "max_drawdown_duration": zero,
                "avg_drawdown_duration": zero}
    ends = np.flatnonzero(below & ~np.concatenate([below[1:], [False]]))
    troughs = np.minimum.reduceat(drawdown, starts)
    recovered = np.minimum(ends + 1, len(nav) - 1)
    lengths = nanos[recovered] - nanos[starts - 1]
    return {
        "max_drawdown_pct": 100 * float(np.min(troughs)),
        "avg_drawdown_pct": 100 * float(np.mean(troughs)),
        "max_drawdown_duration": span(int(np.max(lengths))),
        "avg_drawdown_duration": span(int(round(float(np.mean(lengths))))),
    }


def trade_figures(found: TradeColumns) -> dict[str, Any]:
    """The figures of the closed trades: count, win rate, best, worst and average (geometric mean) return,
    durations, profit factor, expectancy (arithmetic mean return) and the system quality number."""
    closed = found.closed
    returns = found.number["return"][closed]
    net = found.number["net_pnl"][closed]
    lengths = found.lengths[closed]
    if not len(lengths):
        return {"trades": 0, "win_rate_pct": NAN, "best_trade_pct": NAN, "worst_trade_pct": NAN,
                "avg_trade_pct": NAN, "max_trade_duration": None, "avg_trade_duration": None,
                "profit_factor": NAN, "expectancy_pct": NAN, "sqn": NAN}
    losses = -float(np.sum(net[net < 0]))
    mean, deviation = _mean_and_deviation(net) if len(net) > 1 else (float(np.mean(net)), 0.0)
    return {
        "trades": len(lengths),
        "win_rate_pct": 100 * float(np.mean(net > 0)),
        "best_trade_pct": 100 * float(np.max(returns)),
        "worst_trade_pct": 100 * float(np.min(returns)),
        "avg_trade_pct": 100 * (float(np.exp(np.mean(np.log1p(returns)))) - 1) if np.all(returns > -1) else NAN,
        "max_trade_duration": span(int(lengths.max())),
        "avg_trade_duration": span(int(lengths.sum())) / len(lengths),  # as the sum of the spans, divided
        "profit_factor": float(np.sum(net[net > 0])) / losses if losses else NAN,
        "expectancy_pct": 100 * float(np.mean(returns)),
        "sqn": math.sqrt(len(net)) * mean / deviation if deviation else NAN,
    }


def _mean_and_deviation(values: Floats) -> tuple[float, float]:
    """`np.mean` and `np.std(ddof=1)` of two or more values, by the same reductions in the same order (so to the
    last bit), without their checks of arguments, which cost more than the arithmetic of a short run."""
    total = np.add.reduce(values)
    centered = values - total / len(values)
    return float(total / len(values)), math.sqrt(float(np.add.reduce(centered * centered)) / (len(values) - 1))


def span(nanos: int) -> datetime.timedelta:
    return datetime.timedelta(microseconds=nanos // 1000)
