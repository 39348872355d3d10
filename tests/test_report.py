"""The HTML report, opened in headless Chromium with the network off: it draws without an error or a request,
titled with the strategy, its parameters and the run's range, with one marker per fill at the fill's time and
price in the shape and colour of its kind, charts on one shared time axis, candles once zoomed in, the statistics
sheet and the list of trades; hovering a marker shows the fill. It is written whole or not at all, and a
recording it cannot draw is refused in words."""

import io
import math
import pathlib
import re
import runpy
import types

import numpy as np
import pyarrow as pa
import pyarrow.compute as pc
import pytest

from headless_chromium import BOKEH_DRAWN
from zarn import Backtest, Codes, Direction, Recorder, Side, Strategy, Timer
from zarn.data.sample import write_sample_data
from zarn.reporting.html import report
from zarn.results import formats
from zarn.results.sheet import stats
from zarn.results.tables import fills_table, trades_table

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent / "examples"
BEGIN, END = "2024-01-01 00:00", "2024-01-01 04:00"


# The drawn charts (views of figures), in page order.
CHART_VIEWS = """(() => {
  const found = [];
  const walk = view => { if (view.model.type === "Figure") found.push(view); (view.child_views || []).forEach(walk); };
  Bokeh.index.roots.forEach(walk);
  return found;
})()"""

# What the page shows, read from its drawn charts and its statistics and trades sections.
PAGE_CONTENT = f"""(() => {{
  const charts = {CHART_VIEWS};
  return {{
    titles: charts.map(view => view.model.title.text),
    drawn: charts.map(view => view.has_finished() && view.canvas_view.bbox.width > 0),
    time_axes: new Set(charts.map(view => view.model.x_range.id)).size,
    marks: charts.flatMap(view => view.model.renderers.filter(r => r.tags.includes("fills")).map(r => ({{
      chart: view.model.title.text, label: [...new Set(r.data_source.data.fill)], marker: r.glyph.marker.value,
      color: r.glyph.line_color.value, fill: r.glyph.fill_color.value,
      time: [...r.data_source.data.time], price: [...r.data_source.data.price]}}))),
    lines: charts.flatMap(view => view.model.renderers
                                      .filter(r => !r.tags.includes("marks") && !r.tags.includes("candles"))
                                      .map(r => r.data_source.get_length())),
    statistics: document.querySelectorAll("#statistics tr").length,
    heading: document.querySelector("h1").textContent,
    run: [...document.querySelectorAll("header p")].map(p => p.textContent),
    trades: document.querySelector("#trades").textContent.includes("No trades.") ? null :
      Object.fromEntries(Object.entries(Bokeh.documents[0].get_model_by_name("trades").source.data)
                              .map(([name, column]) => [name, Array.from(column)])),
  }};
}})()"""

# The page point of the first buy marker of the first chart.
FIRST_BUY = f"""(() => {{
  const view = {CHART_VIEWS}[0];
  const buys = view.model.renderers.find(r => r.tags.includes("fills") && r.data_source.data.side[0] === "Buy");
  const box = view.canvas_view.el.getBoundingClientRect();
  return [box.left + view.frame.x_scale.compute(buys.data_source.data.time[0]),
          box.top + view.frame.y_scale.compute(buys.data_source.data.price[0])];
}})()"""

# The text of the tooltip shown, in the charts' shadow DOM.
TOOLTIP = """(() => {
  const texts = [];
  const walk = node => {
    if (node.shadowRoot) walk(node.shadowRoot);
    for (const child of node.children || []) walk(child);
    if (node.classList && node.classList.contains("bk-tooltip-content")) texts.push(node.innerText);
  };
  walk(document.body);
  return texts;
})()"""


@pytest.fixture(scope="module")
def charts():
    """zarn.reporting.charts, imported when a test needs it: Bokeh is a large import, kept out of test collection."""
    from zarn.reporting import charts as report_charts

    return report_charts


@pytest.fixture(scope="module")
def recordings(tmp_path_factory):
    """The recordings of the two examples on a few hours of the sample candles: swaps, then spot pairs."""
    directory = tmp_path_factory.mktemp("sample")
    write_sample_data(directory, begin=BEGIN, end=END, funding=True)
    with pytest.MonkeyPatch.context() as patch:
        patch.chdir(directory)
        return {name: types.SimpleNamespace(**runpy.run_path(str(EXAMPLES / f"{name}.py"))).run(BEGIN, END)
                .recording() for name in ("swap_trend", "spot_grid")}


def wall_clock_ms(charts, times):
    return list(charts.wall_clock(times).astype("int64").astype(float))


# The marker, outline colour and fill of each kind of fill.
KINDS = {("Long", "Buy"): ("open long", "triangle", "#1a9641", "#1a9641"),
         ("Long", "Sell"): ("close long", "inverted_triangle", "#1a9641", "white"),
         ("Short", "Sell"): ("open short", "inverted_triangle", "#d7191c", "#d7191c"),
         ("Short", "Buy"): ("close short", "triangle", "#d7191c", "white")}


@pytest.mark.parametrize("name", ["swap_trend", "spot_grid"])
def test_the_page_draws_offline_with_a_marker_at_every_fill(recordings, charts, tmp_path, open_page, name):
    recording = recordings[name]
    path = report(recording, tmp_path / "report.html")
    page = open_page(path, BOKEH_DRAWN, PAGE_CONTENT)
    assert (page.errors, page.requests) == ([], [])
    codes = [str(code) for code in recording.codes]
    funding = ["Cumulative funding (negative: paid)"] if recording.funding_rows else []
    assert page.value["titles"] == [f"{code}: price (candles when zoomed in) and fills" for code in codes] + [
        "NAV: cash + margin + spot coins at their last price + unrealised swap P&L",
        "Engine equity, get_equity(): cash + margin + unrealised P&L (spot coins by their P&L only)",
        "Drawdown of the NAV"] + funding
    assert all(page.value["drawn"])
    assert page.value["time_axes"] == 1
    fills = fills_table(recording)
    expected = []
    for code in codes:
        for (direction, side), (kind, marker, color, fill) in KINDS.items():
            chosen = fills.filter(pc.and_(pc.equal(pc.cast(fills["code"], "string"), code), pc.and_(
                pc.equal(pc.cast(fills["direction"], "string"), direction),
                pc.equal(pc.cast(fills["side"], "string"), side))))
            if len(chosen):
                expected.append({"chart": f"{code}: price (candles when zoomed in) and fills", "label": [kind],
                                 "marker": marker, "color": color, "fill": fill,
                                 "time": wall_clock_ms(charts, chosen["time"]), "price": chosen["price"].to_pylist()})
    assert page.value["marks"] == expected
    assert sum(len(marks["time"]) for marks in expected) == fills.num_rows > 0
    assert page.value["statistics"] == len(stats(recording))


class EveryKind(Strategy):
    """Opens and closes a long, then a short, of BTC_SWAP: a fill of each kind, one a minute from 00:01."""

    PLAN = {0: (Direction.Long, Side.Buy), 1: (Direction.Long, Side.Sell), 2: (Direction.Short, Side.Sell),
            3: (Direction.Short, Side.Buy)}

    def __on_timer__(self, timer):
        order = self.PLAN.get(self.context.time.minute) if timer == Timer.Minutely else None
        if order is not None:
            price = self.context.symbols[Codes.BTC_SWAP].last_price
            limit = price * 2 if order[1] == Side.Buy else price / 2
            ok, _, message = self.context.place_order(Codes.BTC_SWAP, *order, "0.01", limit)
            assert ok, message


def test_each_kind_of_fill_has_its_marker(tmp_path, open_page, candle_files):
    candle_files.write(Codes.BTC_SWAP, BEGIN, [100.0, 101.0, 102.0, 103.0, 104.0, 105.0])
    recorder = Recorder()
    Backtest(recorder.attach(EveryKind), None, BEGIN, "2024-01-01 00:05", [(Codes.BTC_SWAP, "0.0005", "0.0002", 10)],
             history_size=0).launche()
    page = open_page(report(recorder, tmp_path / "report.html"), BOKEH_DRAWN, PAGE_CONTENT)
    assert page.errors == []
    assert [(marks["label"], marks["marker"], marks["color"], marks["fill"], marks["price"])
            for marks in page.value["marks"]] == [
        ([kind], marker, color, fill, [price]) for (kind, marker, color, fill), price in zip(KINDS.values(),
                                                                                         [101, 102, 103, 104])]


class Reverses(Strategy):
    """Goes long of BTC_SWAP, then turns short and back long, each turn two market orders in one minute: a close
    and an open that fill together, at the same time and price."""

    PLAN = {0: [(Direction.Long, Side.Buy)], 1: [(Direction.Long, Side.Sell), (Direction.Short, Side.Sell)],
            2: [(Direction.Short, Side.Buy), (Direction.Long, Side.Buy)], 3: [(Direction.Long, Side.Sell)]}

    def __on_timer__(self, timer):
        for order in self.PLAN.get(self.context.time.minute, []) if timer == Timer.Minutely else []:
            ok, _, message = self.context.place_market_order(Codes.BTC_SWAP, *order, "0.01")
            assert ok, message


# The page point of the fills at `price` on the first chart.
POINT_AT = f"""(price => {{
  const view = {CHART_VIEWS}[0];
  const source = view.model.renderers.find(r => r.tags.includes("fills") && r.data_source.data.price.includes(price))
                     .data_source.data;
  const box = view.canvas_view.el.getBoundingClientRect();
  return [box.left + view.frame.x_scale.compute(source.time[source.price.indexOf(price)]),
          box.top + view.frame.y_scale.compute(price)];
}})"""


def pixels_near(image, point, color, reach=12):
    """How many pixels of `image` (a PIL image) within `reach` of `point` are near the colour `color` ("#rrggbb")."""
    wanted = tuple(int(color[i:i + 2], 16) for i in (1, 3, 5))
    x, y = round(point[0]), round(point[1])
    return sum(1 for dx in range(-reach, reach + 1) for dy in range(-reach, reach + 1)
               if max(abs(a - b) for a, b in zip(image.getpixel((x + dx, y + dy)), wanted)) < 40)


@pytest.mark.parametrize("price, closed, opened", [(102, "close long", "open short"), (103, "close short", "open long")])
def test_a_reversal_shows_both_its_fills_and_hovering_it_lists_both(tmp_path, open_page, candle_files, price, closed,
                                                                    opened):
    candle_files.write(Codes.BTC_SWAP, BEGIN, [100.0, 101.0, 102.0, 103.0, 104.0, 105.0])
    recorder = Recorder()
    Backtest(recorder.attach(Reverses), None, BEGIN, "2024-01-01 00:05", [(Codes.BTC_SWAP, "0.0005", "0.0002", 10)],
             history_size=0).launche()
    path = report(recorder, tmp_path / "report.html")
    point = open_page(path, BOKEH_DRAWN, f"{POINT_AT}({price})").value
    page = open_page(path, BOKEH_DRAWN, TOOLTIP, hover=f"{POINT_AT}({price})")
    assert page.errors == []
    assert sorted(dict(line.split(":\t") for line in text.splitlines())["fill"] for text in page.value) == sorted(
        [closed, opened])
    # Both are drawn: the colour of the side closed (the hollow ring) and of the side opened (the filled mark).
    from PIL import Image

    shot = Image.open(io.BytesIO(page.screenshot)).convert("RGB")
    colors = {label: color for label, _, color, _ in KINDS.values()}
    assert pixels_near(shot, point, colors[closed]) > 20
    assert pixels_near(shot, point, colors[opened]) > 20


@pytest.mark.parametrize("title, heading", [
    (None, "EveryKind: 2024-01-01 00:00 to 2024-01-01 00:05 (+08:00)"),
    ("Kinds <test>", "Kinds <test>"),
])
def test_the_page_is_titled_with_the_strategy_its_parameters_and_the_range(tmp_path, open_page, candle_files,
                                                                            title, heading):
    candle_files.write(Codes.BTC_SWAP, BEGIN, [100.0, 101.0, 102.0, 103.0, 104.0, 105.0])
    recorder = Recorder()
    params = {"band": 0.0005, "lots": {Codes.BTC_SWAP: "0.01"}, "codes": [Codes.BTC_SWAP], "note": "as is"}
    Backtest(recorder.attach(EveryKind), params, BEGIN, "2024-01-01 00:05",
             [(Codes.BTC_SWAP, "0.0005", "0.0002", 10)], history_size=0).launche()
    page = open_page(report(recorder, tmp_path / "report.html", title=title), BOKEH_DRAWN, PAGE_CONTENT)
    assert page.value["heading"] == heading
    assert page.value["run"] == [
        "EveryKind(band=0.0005, lots={BTC_SWAP: 0.01}, codes=[BTC_SWAP], note=as is)",
        "2024-01-01 00:00 to 2024-01-01 00:05 (+08:00), 7 samples every Minutely; BTC_SWAP"]


def test_the_trade_list_has_a_row_per_trade(recordings, charts, tmp_path, open_page):
    recording = recordings["swap_trend"]
    page = open_page(report(recording, tmp_path / "report.html"), BOKEH_DRAWN, PAGE_CONTENT)
    trades = trades_table(recording)
    shown = page.value["trades"]
    assert trades.num_rows > 1 and shown["number"] == list(range(1, trades.num_rows + 1))
    assert shown["code"] == pc.cast(trades["code"], "string").to_pylist()
    assert shown["entry_time"] == wall_clock_ms(charts, trades["entry_time"])
    assert shown["net_pnl"] == trades["net_pnl"].to_pylist()
    # The last trade of each instrument is still open: it has no exit time, and its duration says so.
    open_rows = pc.is_null(trades["exit_time"]).to_pylist()
    assert [shown["exit_time"][row] is None or math.isnan(shown["exit_time"][row])
            for row in range(trades.num_rows)] == open_rows
    assert [text == "open" for text in shown["duration"]] == open_rows
    closed = open_rows.index(False)
    assert shown["duration"][closed] == formats.duration(trades["duration"][closed].as_py())


def test_a_run_without_trades_says_so(tmp_path, open_page, candle_files):
    candle_files.write(Codes.BTC_SWAP, BEGIN, [100.0] * 10)
    recorder = Recorder()
    Backtest(recorder.attach(Strategy), {"unused": 1}, BEGIN, "2024-01-01 00:09",
             [(Codes.BTC_SWAP, "0.0005", "0.0002", 10)], history_size=0).launche()
    page = open_page(report(recorder, tmp_path / "report.html"), BOKEH_DRAWN, PAGE_CONTENT)
    assert page.errors == [] and page.value["trades"] is None
    assert page.value["heading"] == "Strategy: 2024-01-01 00:00 to 2024-01-01 00:09 (+08:00)"
    assert page.value["run"][0] == "Strategy(unused=1)"


# Zooms the shared time axis to [start, end] (ms of the page's time axis) and reads back what each price chart
# shows and the span of its value axis.
ZOOMED = f"""(async () => {{
  const charts = {CHART_VIEWS};
  charts[0].model.x_range.setv({{start: START, end: END}});
  await new Promise(resolve => setTimeout(resolve, 300));
  return charts.slice(0, 2).map(view => ({{
    line: view.model.renderers.find(r => r.tags.includes("price line")).visible,
    candles: view.model.renderers.filter(r => r.tags.includes("candles")).map(r => r.visible),
    y: [view.model.y_range.start, view.model.y_range.end]}}));
}})()"""


def test_zoomed_in_the_prices_turn_to_candles_and_each_axis_fits_what_is_in_view(recordings, charts, tmp_path,
                                                                                open_page, monkeypatch):
    from zarn.reporting import zoom

    recording = recordings["swap_trend"]
    monkeypatch.setattr(zoom, "MAX_BARS", 60)  # the four hours are 240 bars: a line until zoomed past 60
    path = report(recording, tmp_path / "report.html")
    whole = open_page(path, BOKEH_DRAWN, ZOOMED.replace("START", "charts[0].model.x_range.start")
                      .replace("END", "charts[0].model.x_range.end"))
    assert [(chart["line"], chart["candles"]) for chart in whole.value] == [(True, [False, False])] * 2
    times = charts.wall_clock(recording.prices[recording.codes[0]].column("time")).astype("int64")
    start, end = int(times[60]), int(times[90])  # thirty minutes: thirty-one bars in view
    zoomed = open_page(path, BOKEH_DRAWN, ZOOMED.replace("START", str(start)).replace("END", str(end)))
    assert zoomed.errors == []
    assert [(chart["line"], chart["candles"]) for chart in zoomed.value] == [(False, [True, True])] * 2
    for code, chart in zip(recording.codes, zoomed.value):
        # The bars from 60 to 90 are in view, and the one that ends in view (its middle lies 30 s before 60).
        prices = recording.prices[code].slice(59, 32)
        # The page carries the candles' prices as float32.
        low = float(np.float32(min(prices.column("low").to_pylist())))
        high = float(np.float32(max(prices.column("high").to_pylist())))
        pad = (high - low) * zoom.PADDING
        assert chart["y"] == pytest.approx([low - pad, high + pad], rel=1e-12)


@pytest.mark.parametrize("budget, minutes, rule", [(1000, 1, None), (100, 5, "5min"), (20, 15, "15min"),
                                                   (5, 60, "1h"), (2, 240, "4h"), (1, 1440, "1D")])
def test_long_runs_carry_coarser_candles_built_from_the_minutes(recordings, charts, budget, minutes, rule):
    from zarn.reporting.candles import candles

    prices = recordings["spot_grid"].prices[Codes.HYPE]
    bars = candles(prices, budget)
    assert bars.minutes == minutes
    frame = prices.to_pandas().set_index("time")
    if rule is not None:  # bars on the +08:00 clock, labelled by their first minute
        frame = frame.resample(rule).agg({"open": "first", "high": "max", "low": "min", "close": "last"})
    assert list(bars.start) == list(frame.index.tz_localize(None).to_numpy().astype("datetime64[ms]"))
    for name in ("open", "high", "low", "close"):
        assert list(getattr(bars, name)) == frame[name].to_list()


def test_hovering_a_marker_shows_the_fill(recordings, tmp_path, open_page):
    recording = recordings["spot_grid"]
    path = report(recording, tmp_path / "report.html")
    page = open_page(path, BOKEH_DRAWN, TOOLTIP, hover=FIRST_BUY)
    fills = fills_table(recording).to_pylist()
    first = next(fill for fill in fills if str(fill["code"]) == str(recording.codes[0]) and fill["side"] == "Buy")
    assert page.errors == []
    assert len(page.value) == 1
    lines = dict(line.split(":\t") for line in page.value[0].splitlines())
    assert list(lines) == ["fill", "order", "time", "size", "price", "fee", "realised P&L", "remark"]
    assert (lines["fill"], lines["order"], lines["time"]) == ("open long", first["kind"],
                                                              first["time"].strftime("%Y-%m-%d %H:%M"))
    assert lines["realised P&L"] == "0.00"
    assert (float(lines["size"]), float(lines["price"])) == (first["size"], first["price"])
    assert lines["fee"] == f"{tooltip_figure(first['fee'])} {first['fee_unit']}"


def tooltip_figure(value):
    """A figure as the tooltip writes it: up to eight decimals, no trailing zeros."""
    return f"{value:,.8f}".rstrip("0").rstrip(".")


def test_long_lines_are_thinned_and_every_fill_keeps_its_marker(recordings, charts, tmp_path, open_page,
                                                                monkeypatch):
    recording = recordings["swap_trend"]
    monkeypatch.setattr(charts, "BUCKETS", 20)
    page = open_page(report(recording, tmp_path / "report.html"), BOKEH_DRAWN, PAGE_CONTENT)
    # Four hours of minutes: each price, NAV, equity and drawdown line drops to at most two points a stretch; the
    # funding chart's steps, one a payment, are few anyway.
    assert len(page.value["lines"]) == 2 + 3 + (1 if recording.funding_rows else 0)
    assert page.value["lines"] and all(count <= 2 * 20 + 2 for count in page.value["lines"])
    assert sum(len(marks["time"]) for marks in page.value["marks"]) == fills_table(recording).num_rows


def test_the_file_holds_every_script_it_needs(recordings, tmp_path):
    path = report(recordings["spot_grid"], str(tmp_path / "report.html"), title="Grid <test>")
    assert path == tmp_path / "report.html"
    text = path.read_text(encoding="utf-8")
    assert "<script src" not in text and "<link" not in text
    assert "<title>Grid &lt;test&gt;</title>" in text and "<h1>Grid &lt;test&gt;</h1>" in text


def test_a_recorder_makes_the_same_page_as_its_recording(recordings, tmp_path, monkeypatch):
    sample_dir = tmp_path / "sample"
    write_sample_data(sample_dir, begin=BEGIN, end=END)
    monkeypatch.chdir(sample_dir)
    recorder = types.SimpleNamespace(**runpy.run_path(str(EXAMPLES / "spot_grid.py"))).run(BEGIN, END)
    pages = [report(source, tmp_path / f"{index}.html").read_text(encoding="utf-8")
             for index, source in enumerate((recorder, recorder.recording()))]
    assert _without_ids(pages[0]) == _without_ids(pages[1])


def _without_ids(page):
    # Bokeh gives every model and document a fresh id.
    return re.sub(r"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}|p\d{4,}", "<id>", page)


def test_without_bokeh_it_says_which_extra_to_install_and_writes_nothing(recordings, tmp_path, without_bokeh):
    with pytest.raises(ImportError, match=r"^report\(\) draws with Bokeh: pip install 'zarn\[report\]' "):
        report(recordings["spot_grid"], tmp_path / "report.html")
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("count, buckets", [(0, 3), (1, 3), (6, 3), (7, 3), (1000, 7), (1001, 10)])
def test_thinning_keeps_the_ends_and_each_stretch_lowest_and_highest(charts, count, buckets):
    rng = np.random.default_rng(count)
    values = rng.normal(size=count).cumsum()
    times = np.arange(count).astype("datetime64[m]")
    kept_times, kept_values = charts.thinned(times, values, buckets)
    if count <= 2 * buckets:
        assert (kept_times is times, kept_values is values) == (True, True)
        return
    positions = (kept_times - times[0]).astype(int)
    assert list(positions) == sorted(set(positions)) and positions[0] == 0 and positions[-1] == count - 1
    assert len(positions) <= 2 * buckets + 2
    assert list(kept_values) == list(values[positions])
    width = -(-count // buckets)
    for start in range(0, count, width):
        stretch = values[start:start + width]
        assert {start + stretch.argmin(), start + stretch.argmax()} <= set(positions)
