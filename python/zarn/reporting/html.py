"""The interactive report of a run: one self-contained HTML page of charts and the statistics sheet."""

from __future__ import annotations

import html
import os
import pathlib

import numpy as np
import pyarrow as pa

from ..results.recorder import Recorder
from ..results.exact_ints import floats
from ..results.fill_columns import TIME
from ..results.funding_columns import funding_columns
from ..results.recording import Recording, as_recording
from ..results.sheet import stats
from ..results.tables import equity_table, fills_table, price_table

_PAGE = """{% extends base %}
{% block postamble %}<style>
  body { font-family: system-ui, sans-serif; margin: 0 1em; }
  #statistics table { border-collapse: collapse; }
  #statistics td, #statistics th { padding: 0.15em 0.8em; border-bottom: 1px solid #ddd; }
</style>{% endblock %}
{% block contents %}
<h1>{{ heading }}</h1>
{{ super() }}
<section id="statistics"><h2>Statistics</h2>{{ statistics }}</section>
{% endblock %}
"""


def report(recording: Recorder | Recording, path: str | os.PathLike[str], *,
           title: str = "zarn backtest report") -> pathlib.Path:
    """Writes the report of `recording` into the HTML file `path` and returns its path.

    The page holds every script it needs, so it opens offline and travels as one file. From the top, on one time
    axis (+08:00) that pans and zooms together: per instrument its opening prices with a marker at every fill (a
    green triangle up for a buy, a red one down for a sell; hovering one shows the time, the order (direction,
    side and kind), size, price, fee and remark; a liquidation's closing fills carry a black cross), then the NAV
    and the engine's equity figure, then the drawdown of the NAV in per cent, then, for a run with funding, the
    funding booked so far; below them the statistics sheet. Long lines are thinned to the lowest and highest point of each of
    `report_charts.BUCKETS` stretches, so a year of minutes stays a file of a few MB; every fill keeps its marker.

        >>> report(recorder, "run.html")  # doctest: +SKIP
        PosixPath('run.html')

    Needs Bokeh (`pip install 'zarn[report]'`) and raises ImportError saying so when it is missing."""
    try:
        from bokeh.embed import file_html
        from bokeh.layouts import gridplot
        from bokeh.resources import INLINE
        from jinja2 import Template

        from . import charts
    except ImportError as error:
        raise ImportError(f"report() draws with Bokeh: pip install 'zarn[report]' ({error})") from error

    recording = as_recording(recording)  # taken once, not by each table
    fills, equity = fills_table(recording), equity_table(recording)
    account = charts.account_chart(equity)
    prices = [charts.price_chart(str(code), price_table(recording, code), fills, account.x_range)
              for code in recording.codes]
    rows = [*prices, account, charts.drawdown_chart(equity, account.x_range)]
    if recording.funding_rows:
        rows.append(charts.funding_chart(_cumulative_funding(recording), account.x_range))
    layout = gridplot([*rows], ncols=1, merge_tools=True, sizing_mode="stretch_width")
    page = file_html(layout, resources=INLINE, title=title, template=Template(_PAGE),
                     template_variables={"heading": html.escape(title),
                                         "statistics": stats(recording)._repr_html_()})
    path = pathlib.Path(path)
    path.write_text(page, encoding="utf-8")
    return path


def _cumulative_funding(recording: Recording) -> pa.Table:
    """Per funding payment, its time and the funding booked up to it, all swaps together (summed exactly)."""
    paid = funding_columns(recording)
    running = np.cumsum(paid.amounts.ints) if len(paid) else np.zeros(0, dtype=object)
    return pa.table({"time": pa.array(paid.nanos, TIME),
                     "cumulative": pa.array(floats(running.astype(object), paid.amounts.scale), pa.float64())})
