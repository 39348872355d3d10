"""The Bokeh charts of the HTML report, built from the result tables. Imported only by `report()`, as Bokeh and
numpy are optional (the `report` extra)."""

from __future__ import annotations

from typing import Any

import numpy as np
import pyarrow as pa
import pyarrow.compute as pc
from bokeh.models import ColumnDataSource, HoverTool, Range
from bokeh.models.renderers import DataRenderer
from bokeh.plotting import figure

# A line longer than twice this many points is drawn from the lowest and highest point of each of this many
# stretches: on a screen a few thousand pixels wide it looks the same, and a year of minutes stays small.
BUCKETS = 2000

# Every time of a run is at +08:00, while the browser's time axis counts in UTC: shifting the times by the
# offset makes the axis show the run's own wall clock.
_OFFSET_MS = 8 * 3600 * 1000
_TOOLS = "xpan,xwheel_zoom,box_zoom,reset,save"
_BUY, _SELL = "#1a9641", "#d7191c"
_LIQUIDATION = "#000000"
_FIGURE = "0,0.[00000000]"

# Shown when a fill marker is hovered.
_FILL_TOOLTIPS = [
    ("time", "@time{%F %H:%M}"), ("order", "@direction @side @kind"), ("size", f"@size{{{_FIGURE}}}"),
    ("price", f"@price{{{_FIGURE}}}"), ("fee", f"@fee{{{_FIGURE}}} @fee_unit"), ("remark", "@remark"),
    ("liquidation", "@liquidation"),
]


def price_chart(code: str, prices: pa.Table, fills: pa.Table, x_range: Range) -> figure:
    """The opening prices of `code` with a marker at each of its fills: a green triangle up for a buy, a red
    one down for a sell. The marker renderers are tagged "fills"."""
    chart = _chart(f"{code}: opening price and fills", "price (USDC)", x_range)
    chart.line(*thinned(wall_clock(prices["time"]), prices["open"].to_numpy()), color="#555555",
               legend_label="opening price")
    own = fills.filter(pc.equal(pc.cast(fills["code"], pa.string()), code))
    markers: list[DataRenderer] = []
    for side, marker, color in (("Buy", "triangle", _BUY), ("Sell", "inverted_triangle", _SELL)):
        chosen = own.filter(pc.equal(pc.cast(own["side"], pa.string()), side))
        renderer = chart.scatter("time", "price", source=_fill_source(chosen), marker=marker, size=11,
                                 color=color, line_color="black", line_width=0.5, legend_label=side.lower())
        renderer.tags = ["fills"]
        markers.append(renderer)
    liquidated = own.filter(own["liquidation"])
    if liquidated.num_rows:
        # A liquidation's closing fills get a cross on top of their side's marker.
        renderer = chart.scatter("time", "price", source=_fill_source(liquidated), marker="x", size=18,
                                 color=_LIQUIDATION, line_width=2.5, legend_label="liquidation")
        renderer.tags = ["liquidations"]
        markers.append(renderer)
    chart.add_tools(HoverTool(renderers=markers, tooltips=_FILL_TOOLTIPS, formatters={"@time": "datetime"}))
    _legend(chart)
    return chart


def funding_chart(funding: pa.Table, x_range: Range) -> figure:
    """The funding booked into the margin so far, all swaps together, in USDC: a step at each payment, down when
    paid, up when earned. `funding` holds `time` and `cumulative` per payment, in time order."""
    chart = _chart("Cumulative funding (negative: paid)", "USDC", x_range, height=200)
    chart.step(wall_clock(funding["time"]), funding["cumulative"].to_numpy(), mode="after", color="#7b3294",
               line_width=1.5, legend_label="funding")
    _legend(chart)
    return chart


def account_chart(equity: pa.Table) -> figure:
    """The NAV and the engine's equity figure over the run; its time axis is the one the other charts share."""
    chart = _chart("NAV and engine equity", "USDC", None)
    times = wall_clock(equity["time"])
    # The NAV goes on top: on swaps alone the two figures are the same, and the dashed line shows through.
    for column, label, color, dash in (("equity", "engine equity (get_equity())", "#f08c00", "dashed"),
                                       ("nav", "NAV", "#2b83ba", "solid")):
        chart.line(*thinned(times, equity[column].to_numpy()), color=color, line_width=1.5, line_dash=dash,
                   legend_label=label)
    _legend(chart)
    return chart


def drawdown_chart(equity: pa.Table, x_range: Range) -> figure:
    """The drawdown of the NAV in per cent: 0 at a new peak, negative below it."""
    chart = _chart("Drawdown of the NAV", "per cent", x_range, height=200)
    chart.xaxis.axis_label = "time (+08:00)"  # the bottom chart; the others share its axis
    times, drawdown = thinned(wall_clock(equity["time"]), equity["drawdown"].to_numpy() * 100)
    chart.varea(x=times, y1=drawdown, y2=np.zeros_like(drawdown), color=_SELL, alpha=0.4)
    return chart


def wall_clock(times: pa.ChunkedArray) -> np.ndarray[Any, np.dtype[np.datetime64]]:
    """A timestamp column as the +08:00 wall clock, to the millisecond."""
    milliseconds: np.ndarray[Any, np.dtype[np.int64]] = pc.cast(times, pa.timestamp("ms", tz="+08:00")).cast(
        pa.int64()).to_numpy()
    return (milliseconds + _OFFSET_MS).astype("datetime64[ms]")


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


def _fill_source(fills: pa.Table) -> ColumnDataSource:
    return ColumnDataSource({
        "time": wall_clock(fills["time"]),
        **{name: fills[name].to_numpy() for name in ("price", "size", "fee")},
        **{name: pc.cast(fills[name], pa.string()).to_pylist() for name in ("direction", "side", "kind", "fee_unit")},
        "remark": pc.fill_null(fills["remark"], "").to_pylist(),
        "liquidation": ["yes" if liquidated else "no" for liquidated in fills["liquidation"].to_pylist()],
    })


def _chart(title: str, y_label: str, x_range: Range | None, height: int = 280) -> figure:
    shared: dict[str, Any] = {} if x_range is None else {"x_range": x_range}
    chart = figure(title=title, x_axis_type="datetime", height=height, sizing_mode="stretch_width", tools=_TOOLS,
                   active_drag="xpan", active_scroll="xwheel_zoom", **shared)
    chart.yaxis.axis_label = y_label
    return chart


def _legend(chart: figure) -> None:
    # One row above the plot: it hides no marker, and every chart keeps the same plot width. A click on an entry
    # hides its line or markers.
    legend = chart.legend[0]
    legend.update(orientation="horizontal", padding=2, margin=2, border_line_alpha=0, click_policy="hide")
    chart.add_layout(legend, "above")
