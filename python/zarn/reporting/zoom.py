"""What the report's charts do as the shared time axis pans and zooms: a price chart shows candles once few
enough bars are in view and its line of opening prices otherwise, and every value axis fits what is in view."""

from __future__ import annotations

import dataclasses
from typing import Any, Sequence, cast

import numpy as np
from bokeh.models import ColumnDataSource, CustomJS, Range1d
from bokeh.models.renderers import GlyphRenderer

# Candles show once at most this many bars are in view: on a wide screen each is then a few pixels or more.
MAX_BARS = 300
# The room left above and below what is in view, as a share of its height.
PADDING = 0.05


@dataclasses.dataclass(frozen=True)
class Layer:
    """A renderer whose points in view the axis fits: the `low` and `high` columns of its data at the times in
    `x` (bars `width` ms wide), counted only while the renderer is visible."""

    renderer: GlyphRenderer[Any]
    low: str
    high: str
    width: float = 0.0
    x: str = "time"


@dataclasses.dataclass(frozen=True)
class Fit:
    """A value axis and the layers it fits."""

    y_range: Range1d
    layers: Sequence[Layer]


@dataclasses.dataclass(frozen=True)
class Switch:
    """The line a price chart shows zoomed out and the candle renderers it shows, bars `bar_ms` ms long,
    zoomed in."""

    line: GlyphRenderer[Any]
    candles: Sequence[GlyphRenderer[Any]]
    bar_ms: int


_CODE = """
const start = x_range.start, end = x_range.end, span = end - start;
for (const s of switches) {
  const zoomed = span / s.bar_ms <= max_bars;
  s.line.visible = !zoomed;
  for (const r of s.candles) r.visible = zoomed;
}
for (const f of fits) {
  let lo = Infinity, hi = -Infinity;
  for (const layer of f.layers) {
    if (!layer.renderer.visible) continue;
    const data = layer.renderer.data_source.data;
    const x = data[layer.x], low = data[layer.low], high = data[layer.high];
    for (let i = 0; i < x.length; i++) {
      if (x[i] + layer.width < start || x[i] > end) continue;
      if (low[i] < lo) lo = low[i];
      if (high[i] > hi) hi = high[i];
    }
  }
  if (lo <= hi) {
    const pad = (hi - lo) * padding || Math.abs(hi) * padding || 1;
    f.y_range.setv({start: lo - pad, end: hi + pad});
  }
}
"""


def follow_zoom(x_range: Range1d, switches: Sequence[Switch], fits: Sequence[Fit]) -> None:
    """Sets the charts for the whole run now, and has the page keep them so whenever `x_range` changes."""
    span = cast(float, x_range.end) - cast(float, x_range.start)  # set in milliseconds by `time_range`
    for switch in switches:
        zoomed = span / switch.bar_ms <= MAX_BARS
        switch.line.visible = not zoomed
        for renderer in switch.candles:
            renderer.visible = zoomed
    for fit in fits:
        _fit_whole(fit)
    args: dict[str, Any] = {
        "x_range": x_range, "max_bars": MAX_BARS, "padding": PADDING,
        "switches": [{"line": s.line, "candles": list(s.candles), "bar_ms": s.bar_ms} for s in switches],
        "fits": [{"y_range": f.y_range, "layers": [_layer_args(layer) for layer in f.layers]} for f in fits],
    }
    callback = CustomJS(args=args, code=_CODE)
    x_range.js_on_change("start", callback)
    x_range.js_on_change("end", callback)


def _layer_args(layer: Layer) -> dict[str, Any]:
    return {"renderer": layer.renderer, "low": layer.low, "high": layer.high, "width": layer.width, "x": layer.x}


def _fit_whole(fit: Fit) -> None:
    lows, highs = [], []
    for layer in fit.layers:
        if layer.renderer.visible:
            data = cast(ColumnDataSource, layer.renderer.data_source).data
            lows.append(np.asarray(data[layer.low], dtype=float))
            highs.append(np.asarray(data[layer.high], dtype=float))
    low = np.concatenate(lows) if lows else np.zeros(0)
    high = np.concatenate(highs) if highs else np.zeros(0)
    if not len(low):
        return
    lo, hi = float(np.nanmin(low)), float(np.nanmax(high))
    pad = (hi - lo) * PADDING or abs(hi) * PADDING or 1.0
    fit.y_range.start, fit.y_range.end = lo - pad, hi + pad
