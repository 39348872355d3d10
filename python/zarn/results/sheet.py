"""The statistics sheet of a recording: return, risk and trade figures computed in one go from the nav of every
sample and from the trades. The formulas are in the guide's results section."""

from __future__ import annotations

import datetime
import html
import math
from collections.abc import Iterator, Mapping
from decimal import Decimal
from typing import TYPE_CHECKING, Any

import numpy as np
import numpy.typing as npt

from .accounts import float_accounts
from .funding_columns import by_code as funding_by_code
from .recorded import NO_SAMPLES
from .recorder import Recorder
from .recording import Recording, as_recording
from .sheet_text import shown
from .trade_columns import TradeColumns, trade_columns
from .values import moment

if TYPE_CHECKING:
    import pandas  # imported by `to_pandas` itself: a sheet is often made where pandas is never used

YEAR = datetime.timedelta(days=365)  # crypto trades every day of the year
PERIODS = {"Minutely": 1, "Hourly": 60, "Daily": 1440}  # minutes between two samples
NAN = math.nan
Floats = npt.NDArray[np.float64]


class Stats(Mapping[str, Any]):
    """A read-only mapping of statistic name to value, in a fixed order. Percentages are in percent (names end
    in `_pct`), money in USDC; times are `datetime`s at +08:00 and durations `timedelta`s. A figure that cannot
    be computed (a ratio over nothing) is NaN.

    >>> sheet = stats(recorder)  # doctest: +SKIP
    >>> sheet["sharpe"], sheet.to_pandas()["return_pct"]  # doctest: +SKIP
    """

    def __init__(self, values: Mapping[str, Any]):
        self._values = dict(values)

    def __getitem__(self, name: str) -> Any:
        return self._values[name]

    def __iter__(self) -> Iterator[str]:
        return iter(self._values)

    def __len__(self) -> int:
        return len(self._values)

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Stats):
            return NotImplemented
        return _comparable(self._values) == _comparable(other._values)

    __hash__ = None  # type: ignore[assignment]

    def __reduce__(self) -> tuple[type[Stats], tuple[dict[str, Any]]]:
        return Stats, (self._values,)

    def to_dict(self) -> dict[str, Any]:
        """The statistics as a plain dict, in order."""
        return dict(self._values)

    def to_pandas(self) -> pandas.Series:
        """The statistics as a `pandas.Series` labelled by name (object dtype: the values are of several kinds)."""
        import pandas

        return pandas.Series(self._values, dtype=object, name="stats")

    def rows(self) -> list[tuple[str, str]]:
        """Each statistic's name and its value as shown: money to the cent and fees to four places, with
        thousands separators; percentages with a percent sign; times to the minute; durations to the second."""
        return [(name, shown(name, value)) for name, value in self._values.items()]

    def __repr__(self) -> str:
        rows = self.rows()
        width = max((len(name) for name, _ in rows), default=0)
        return "\n".join(f"{name.ljust(width)}  {value}" for name, value in rows)

    def _repr_html_(self) -> str:
        body = "".join(f"<tr><th style=\"text-align:left\">{html.escape(name)}</th>"
                       f"<td style=\"text-align:right\">{html.escape(value)}</td></tr>" for name, value in self.rows())
        return f"<table class=\"zarn-stats\"><tbody>{body}</tbody></table>"


def stats(source: Recording | Recorder) -> Stats:
    """The statistics sheet of a recording (or of what a recorder has recorded so far).

    >>> from zarn import stats
    >>> print(stats(recorder))  # doctest: +SKIP
    start                  2024-01-01 00:00
    ...
    """
    recording = as_recording(source)
    if not len(recording):
        raise ValueError(NO_SAMPLES)
    accounts = float_accounts(recording)
    nav = accounts.nav
    nanos = recording.nanos()
    start, end = moment(int(nanos[0])), moment(int(nanos[-1]))
    duration = end - start
    values: dict[str, Any] = {"start": start, "end": end, "duration": duration}
    # The start-up sample comes before the first minute: it counts as unexposed.
    values["exposure_pct"] = 100 * float(np.mean(accounts.exposed[1:])) if len(nav) > 1 else 0.0
    values["nav_final"] = float(nav[-1])
    values["nav_peak"] = float(np.max(nav))
    values["equity_final"] = float(accounts.equity[-1])
    curve = nav_figures(nav, nanos, PERIODS[str(recording.every)])
    values["return_pct"] = curve.pop("return_pct")
    for code, batch in recording.prices.items():
        opens = batch.column("open").to_numpy()
        values[f"buy_and_hold_pct_{code}"] = 100 * (_ratio(opens[-1], opens[0]) - 1) if len(opens) else NAN
    values.update(curve)
    found = trade_columns(recording)
    values.update(_trade_figures(found))
    values["fees"] = found.fees
    for code in recording.codes:
        values[f"net_pnl_{code}"] = found.net_by_code[code]
    if any(code.is_swap() for code in recording.codes):
        values.update(_swap_figures(recording))
    refused = recording.refused_by_code()
    values["refused"] = sum(refused.values())
    for code in recording.codes:
        values[f"refused_{code}"] = refused[code]
    return Stats(values)


def _swap_figures(recording: Recording) -> dict[str, Any]:
    """Funding in total and per swap (USDC, negative when paid), the liquidation events and the shortfall they
    left, which the account did not carry: the trades' net P&L plus the shortfall is the change of the NAV."""
    funding = funding_by_code(recording)
    figures: dict[str, Any] = {"funding": sum(funding.values(), Decimal(0))}
    figures.update((f"funding_{code}", amount) for code, amount in funding.items())
    figures["liquidations"] = recording.liquidations
    figures["shortfall"] = recording.shortfall
    return figures


def nav_figures(nav: Floats, nanos: npt.NDArray[np.int64], period_minutes: int) -> dict[str, Any]:
    """The figures of a nav curve sampled every `period_minutes` at the times `nanos` (nanoseconds since the
    epoch): `return_pct`, `return_ann_pct`, the risk ratios, `calmar` and the drawdowns, as on the sheet."""
    total = _ratio(nav[-1], nav[0]) - 1
    annual = _annualised(total, _span(int(nanos[-1] - nanos[0])))
    values: dict[str, Any] = {"return_pct": 100 * total, "return_ann_pct": 100 * annual}
    values.update(_risk(nav, period_minutes))
    drawdown = _drawdowns(nav, nanos)
    values["calmar"] = annual / abs(drawdown["max_drawdown_pct"] / 100) if drawdown["max_drawdown_pct"] else NAN
    values.update(drawdown)
    return values


def _ratio(a: float, b: float) -> float:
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
    mean, deviation = float(np.mean(returns)), float(np.std(returns, ddof=1))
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
        "max_drawdown_duration": _span(int(np.max(lengths))),
        "avg_drawdown_duration": _span(int(round(float(np.mean(lengths))))),
    }


def _trade_figures(found: TradeColumns) -> dict[str, Any]:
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
    deviation = float(np.std(net, ddof=1)) if len(net) > 1 else 0.0
    return {
        "trades": len(lengths),
        "win_rate_pct": 100 * float(np.mean(net > 0)),
        "best_trade_pct": 100 * float(np.max(returns)),
        "worst_trade_pct": 100 * float(np.min(returns)),
        "avg_trade_pct": 100 * (float(np.exp(np.mean(np.log1p(returns)))) - 1) if np.all(returns > -1) else NAN,
        "max_trade_duration": _span(int(lengths.max())),
        "avg_trade_duration": _span(int(lengths.sum())) / len(lengths),  # as the sum of the spans, divided
        "profit_factor": float(np.sum(net[net > 0])) / losses if losses else NAN,
        "expectancy_pct": 100 * float(np.mean(returns)),
        "sqn": math.sqrt(len(net)) * float(np.mean(net)) / deviation if deviation else NAN,
    }


def _span(nanos: int) -> datetime.timedelta:
    return datetime.timedelta(microseconds=nanos // 1000)



def _comparable(values: Mapping[str, Any]) -> dict[str, Any]:
    """NaN equals NaN here, so a sheet equals its own copy."""
    return {name: "nan" if isinstance(value, float) and math.isnan(value) else value for name, value in values.items()}
