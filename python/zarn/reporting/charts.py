"""The Bokeh charts of the HTML report, built from the result tables. Imported only by `report()`, as Bokeh is
optional (the `report` extra)."""

from __future__ import annotations

from typing import Any, Sequence

import numpy as np
import pyarrow as pa
from bokeh.models import ColumnDataSource, HoverTool, Range1d
from bokeh.models.annotations import Legend
from bokeh.models.renderers import GlyphRenderer
from bokeh.plotting import figure
from bokeh.transform import dodge, linear_cmap

from .candles import candles
from .clock import MINUTE_MS, wall_clock
from .marks import Marks
from .zoom import Fit, Layer, Switch

__all__ = ["BUCKETS", "account_chart", "drawdown_chart", "price_chart", "thinned", "time_range", "wall_clock"]

# A line longer than twice this many points is drawn from the lowest and highest point of each of this many
# stretches: on a screen a few thousand pixels wide it looks the same, and a year of minutes stays small.
BUCKETS = 2000

_TOOLS = "xpan,xwheel_zoom,xbox_zoom,reset,save"  # in time only: each value axis fits what is in view
_RISE, _FALL = "#26a69a", "#ef5350"
_NAV, _EQUITY = "#2b83ba", "#f08c00"
# The title and height of the chart of each account figure.
ACCOUNT_CHARTS = {
    "nav": ("NAV: cash + margin + spot coins at their last price + unrealised swap P&L", 280),
    "equity": ("Engine equity, get_equity(): cash + margin + unrealised P&L (spot coins by their P&L only)", 200),
}


def time_range(times: np.ndarray[Any, np.dtype[np.datetime64]]) -> Range1d:
    """The time axis the charts share, over `times` with a little room at both ends; panning stops there."""
    first = float(times[0].astype("int64")) if len(times) else 0.0
    last = float(times[-1].astype("int64")) if len(times) else 0.0
    pad = max((last - first) * 0.01, MINUTE_MS)
    return Range1d(start=first - pad, end=last + pad, bounds=(first - pad, last + pad))


def price_chart(code: str, prices: pa.RecordBatch, marks: Sequence[Marks],
                x_range: Range1d) -> tuple[figure, Switch, Fit]:
    """The prices of `code`: its opening prices as a line zoomed out and as candles zoomed in, with `marks`
    (its fills, and whatever else happened on it) drawn on them. Gives back the chart and how it follows the
    zoom. The renderers of the marks are tagged "marks" and their kind's tag (such as "fills")."""
    y_range = _value_axis()
    chart = _chart(f"{code}: price (candles when zoomed in) and fills", "price (USDC)", x_range, y_range)
    times, opens = thinned(wall_clock(prices.column("time")), prices.column("open").to_numpy(zero_copy_only=False))
    line = chart.line("time", "open", source=ColumnDataSource({"time": times, "open": opens}), color="#555555")
    bars = candles(prices)
    bar_ms = bars.period_ms
    # Prices as float32 (seven digits, finer than a pixel) and the colour as a 0/1 flag keep a year of hourly
    # bars small; the bodies' edges are worked out in the browser.
    source = ColumnDataSource({"time": bars.start + np.timedelta64(bar_ms // 2, "ms"),
                               **{name: getattr(bars, name).astype(np.float32)
                                  for name in ("open", "high", "low", "close")},
                               "rise": (bars.close >= bars.open).astype(np.int8)})
    color = linear_cmap("rise", [_FALL, _RISE], 0, 1)
    wicks = chart.segment("time", "high", "time", "low", source=source, color=color)
    body = bar_ms * 0.4  # each side of the middle: bodies fill four fifths of a bar
    bodies = chart.quad(dodge("time", -body), dodge("time", body), "open", "close", source=source, fill_color=color,
                        line_color=color)
    line.tags, wicks.tags, bodies.tags = ["price line"], ["candles"], ["candles"]
    layers = [Layer(line, "open", "open"), Layer(wicks, "low", "high", bar_ms / 2),
              Layer(bodies, "low", "high", bar_ms / 2)]
    drawn: list[GlyphRenderer[Any]] = []
    for mark in marks:
        kind = mark.kind
        hollow = kind.fill == "hollow"
        # A reversal closes one side and opens the other in the same minute at the same price: the hollow mark,
        # larger and see-through, rings the filled one, so that neither hides the other whatever the order drawn.
        renderer = chart.scatter("time", "price", source=ColumnDataSource(mark.data), marker=kind.marker,
                                 size=18 if hollow else 9, line_color=kind.color, line_width=2 if hollow else 0.8,
                                 fill_color="white" if hollow else kind.color, fill_alpha=0 if hollow else 1,
                                 legend_label=kind.label)
        renderer.tags = ["marks", mark.tag]
        chart.add_tools(HoverTool(renderers=[renderer], tooltips=mark.tooltips, formatters={"@time": "datetime"}))
        layers.append(Layer(renderer, "price", "price"))
        drawn.append(renderer)
    if drawn:
        _legend(chart)
    return chart, Switch(line, [wicks, bodies], bar_ms), Fit(y_range, layers)


def funding_chart(funding: pa.Table, x_range: Range1d) -> tuple[figure, Fit]:
    """The funding booked into the margin so far, all swaps together, in USDC: a step at each payment, down when
    paid, up when earned. `funding` holds `time` and `cumulative` per payment, in time order."""
    y_range = _value_axis()
    chart = _chart("Cumulative funding (negative: paid)", "USDC", x_range, y_range, height=200)
    steps = chart.step("time", "cumulative", mode="after", color="#7b3294", line_width=1.5, source=ColumnDataSource(
        {"time": wall_clock(funding["time"]), "cumulative": funding["cumulative"].to_numpy()}))
    return chart, Fit(y_range, [Layer(steps, "cumulative", "cumulative")])


def account_chart(equity: pa.Table, column: str, x_range: Range1d) -> tuple[figure, Fit]:
    """One account figure of `equity` (an `equity_table`) over the run: "nav", or the engine's "equity" figure
    `get_equity()` in a lower chart of its own. A spot holding parts the two (the engine counts coins by their
    P&L only), and one axis for both would squash the NAV into a band."""
    title, height = ACCOUNT_CHARTS[column]
    y_range = _value_axis()
    chart = _chart(title, "USDC", x_range, y_range, height=height)
    times, values = thinned(wall_clock(equity["time"]), equity[column].to_numpy())
    line = chart.line("time", "value", source=ColumnDataSource({"time": times, "value": values}),
                      color=_NAV if column == "nav" else _EQUITY, line_width=1.5)
    return chart, Fit(y_range, [Layer(line, "value", "value")])


def drawdown_chart(equity: pa.Table, x_range: Range1d) -> tuple[figure, Fit]:
    """The drawdown of the NAV in per cent: 0 at a new peak, negative below it."""
    y_range = _value_axis()
    # The bottom chart; the others share its time axis.
    chart = _chart("Drawdown of the NAV", "per cent", x_range, y_range, height=200, x_label="time (+08:00)")
    times, drawdown = thinned(wall_clock(equity["time"]), equity["drawdown"].to_numpy() * 100)
    area = chart.varea("time", "drawdown", "zero", color=_FALL, alpha=0.4, source=ColumnDataSource(
        {"time": times, "drawdown": drawdown, "zero": np.zeros_like(drawdown)}))
    return chart, Fit(y_range, [Layer(area, "drawdown", "zero")])


def thinned(times: np.ndarray[Any, Any], values: np.ndarray[Any, Any],
            buckets: int | None = None) -> tuple[np.ndarray[Any, Any], np.ndarray[Any, Any]]:
    """The points of a line that keep its look when it is drawn `buckets` (by default `BUCKETS`) stretches wide:
    the first and the last point and, of each stretch of consecutive points, the lowest and the highest, in time
    order. A line of up to twice `buckets` points is kept whole."""
    buckets = BUCKETS if buckets is None else buckets
    count = len(values)
    if count <= 2 * buckets:
        return times, values
    width = -(-count // buckets)
    stretches = np.pad(values, (0, width * buckets - count), mode="edge").reshape(buckets, width)
    starts = np.arange(buckets) * width
    keep = np.concatenate(([0, count - 1], starts + stretches.argmin(axis=1), starts + stretches.argmax(axis=1)))
    keep = np.unique(np.minimum(keep, count - 1))
    return times[keep], values[keep]


def _value_axis() -> Range1d:
    """A value axis, set to what is in view by `follow_zoom`."""
    return Range1d(start=0, end=1)


def _chart(title: str, y_label: str, x_range: Range1d, y_range: Range1d | None = None, height: int = 280,
           x_label: str | None = None) -> figure:
    # Labels given here rather than set through chart.xaxis and chart.yaxis, whose searches of the chart's models
    # take a good part of a long run's report.
    ranges: dict[str, Any] = {} if y_range is None else {"y_range": y_range}
    return figure(title=title, x_axis_type="datetime", height=height, sizing_mode="stretch_width", tools=_TOOLS,
                  active_drag="xpan", active_scroll="xwheel_zoom", x_range=x_range, y_axis_label=y_label,
                  x_axis_label=x_label, **ranges)


def _legend(chart: figure) -> None:
    # One row above the plot: it hides no marker, and every chart keeps the same plot width. A click on an entry
    # hides its line or markers.
    legend = next(item for item in chart.center if isinstance(item, Legend))
    legend.update(orientation="horizontal", padding=2, margin=2, border_line_alpha=0, click_policy="hide")
    chart.add_layout(legend, "above")
