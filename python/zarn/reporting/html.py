"""The interactive report of a run: one self-contained HTML page, titled with the strategy, its parameters and the
run's range, of charts, the statistics sheet and the list of trades."""

from __future__ import annotations

import html
import os
import pathlib

import numpy as np
import pyarrow as pa

from ..data.atomic import replacing
from ..results import formats
from ..results.exact_ints import floats
from ..results.fill_columns import TIME
from ..results.funding_columns import funding_columns
from ..results.recorded import NO_SAMPLES
from ..results.recorder import Recorder
from ..results.recording import Recording, as_recording
from ..results.sheet import stats
from ..results.tables import equity_table, fills_table, trades_table

_PAGE = """{% extends base %}
{% block postamble %}<style>
  body { font-family: system-ui, sans-serif; margin: 0 1em; }
  header p { margin: 0.2em 0; color: #444; }
  #statistics table { border-collapse: collapse; }
  #statistics td, #statistics th { padding: 0.15em 0.8em; border-bottom: 1px solid #ddd; }
</style>{% endblock %}
{% block contents %}
<header><h1>{{ heading }}</h1>{{ run }}</header>
{{ embed(roots.charts) }}
<section id="statistics"><h2>Statistics</h2>{{ statistics }}</section>
<section id="trades"><h2>Trades</h2>{% if has_trades %}{{ embed(roots.trades) }}{% else %}<p>No trades.</p>{% endif %}
</section>
{% endblock %}
"""


def report(recording: Recorder | Recording, path: str | os.PathLike[str], *,
           title: str | None = None) -> pathlib.Path:
    """Writes the report of `recording` into the HTML file `path` and returns its path.

    The page is titled `title`, by default the strategy's class name and the run's first and last minute, and
    says under it the strategy with its parameters, the run's range and its instruments. It holds every script
    it needs, so it opens offline and travels as one file. From the top, on one time axis (+08:00) that pans and
    zooms together: per instrument its prices, a line of the opening prices zoomed out and candles zoomed in,
    with a marker at every fill (open long, close long, open short, close short; hovering one shows the fill);
    then the NAV; then the engine's equity figure `get_equity()`, which counts spot coins by their P&L only; then
    the drawdown of the NAV in per cent. Each value axis fits what is in view. Below them the statistics sheet
    and the list of trades. Long lines are thinned to the lowest and highest point of each of `charts.BUCKETS`
    stretches, so a year of minutes stays a file of a few MB; every fill keeps its marker.

    The file is replaced whole or not at all: a write that fails (a full disk) leaves a report already there as
    it was. A recording without samples, or of a run that stopped before its candles were loaded, raises
    ValueError saying so.

        >>> report(recorder, "run.html")  # doctest: +SKIP
        PosixPath('run.html')

    Needs Bokeh (`pip install 'zarn[report]'`) and raises ImportError saying so when it is missing."""
    try:
        from bokeh.document import Document
        from bokeh.embed import file_html
        from bokeh.layouts import gridplot
        from bokeh.resources import INLINE
        from jinja2 import Template

        from . import charts
        from .marks import price_marks
        from .trade_list import trade_list
        from .zoom import follow_zoom
    except ImportError as error:
        raise ImportError(f"report() draws with Bokeh: pip install 'zarn[report]' ({error})") from error

    recording = as_recording(recording)  # taken once, not by each table
    _check_drawable(recording)
    fills, equity, trades = fills_table(recording), equity_table(recording), trades_table(recording)
    x_range = charts.time_range(charts.wall_clock(equity["time"]))
    switches, fits, prices = [], [], []
    for code in recording.codes:
        chart, switch, fit = charts.price_chart(str(code), recording.prices[code], price_marks(str(code), fills),
                                                x_range)
        prices.append(chart)
        switches.append(switch)
        fits.append(fit)
    below = [*(charts.account_chart(equity, column, x_range) for column in ("nav", "equity")),
             charts.drawdown_chart(equity, x_range)]
    if recording.funding_rows:
        below.append(charts.funding_chart(_cumulative_funding(recording), x_range))
    follow_zoom(x_range, switches, [*fits, *(fit for _, fit in below)])
    grid = gridplot([*prices, *(chart for chart, _ in below)], ncols=1, merge_tools=True,
                    sizing_mode="stretch_width")
    grid.name = "charts"  # the template places the roots by name
    document = Document()
    document.add_root(grid)
    if trades.num_rows:
        document.add_root(trade_list(trades))
    heading = title if title is not None else f"{recording.strategy or 'Backtest'}: {_span(recording)}"
    page = file_html(document, resources=INLINE, title=heading, template=Template(_PAGE),
                     template_variables={"heading": html.escape(heading), "run": _run_lines(recording),
                                         "statistics": stats(recording)._repr_html_(),
                                         "has_trades": trades.num_rows > 0})
    with replacing(path) as temporary:
        temporary.write_text(page, encoding="utf-8")
    return pathlib.Path(path)


def _check_drawable(recording: Recording) -> None:
    if not len(recording):
        raise ValueError(NO_SAMPLES)
    missing = [str(code) for code in recording.codes if code not in recording.prices]
    if missing:
        raise ValueError(f"the run of this recording stopped before the candles of {', '.join(missing)} were "
                         "loaded (did launche() raise?): there are no prices to draw")


def _run_lines(recording: Recording) -> str:
    """The lines under the title: the strategy and its parameters, then the run's range and instruments."""
    strategy = html.escape(recording.strategy or "the strategy")
    params = f"({html.escape(recording.params)})" if recording.params else ""
    instruments = ", ".join(str(code) for code in recording.codes)
    return (f'<p class="strategy">{strategy}{params}</p>'
            f'<p class="range">{_span(recording)}, {formats.count(len(recording))} samples every {recording.every}; '
            f"{html.escape(instruments)}</p>")


def _span(recording: Recording) -> str:
    return f"{formats.moment(recording.moment(0))} to {formats.moment(recording.moment(-1))} (+08:00)"


def _cumulative_funding(recording: Recording) -> pa.Table:
    """Per funding payment, its time and the funding booked up to it, all swaps together (summed exactly)."""
    paid = funding_columns(recording)
    running = np.cumsum(paid.amounts.ints) if len(paid) else np.zeros(0, dtype=object)
    return pa.table({"time": pa.array(paid.nanos, TIME),
                     "cumulative": pa.array(floats(running.astype(object), paid.amounts.scale), pa.float64())})
