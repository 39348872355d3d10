"""The HTML report, opened in headless Chromium with the network off: it draws without an error or a request,
with one marker per fill at the fill's time and price, charts on one shared time axis and the statistics sheet;
hovering a marker shows the fill."""

import pathlib
import re
import runpy
import types

import numpy as np
import pyarrow.compute as pc
import pytest

from headless_chromium import BOKEH_DRAWN
from zarn.reporting.html import report
from zarn.data.sample import write_sample_data
from zarn.results.sheet import stats
from zarn.results.tables import fills_table

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent / "examples"
BEGIN, END = "2024-01-01 00:00", "2024-01-01 04:00"


# The drawn charts (views of figures), in page order.
CHART_VIEWS = """(() => {
  const found = [];
  const walk = view => { if (view.model.type === "Figure") found.push(view); (view.child_views || []).forEach(walk); };
  Bokeh.index.roots.forEach(walk);
  return found;
})()"""

# What the page shows, read from its drawn charts and its statistics section.
PAGE_CONTENT = f"""(() => {{
  const charts = {CHART_VIEWS};
  return {{
    titles: charts.map(view => view.model.title.text),
    drawn: charts.map(view => view.has_finished() && view.canvas_view.bbox.width > 0),
    time_axes: new Set(charts.map(view => view.model.x_range.id)).size,
    fills: charts.flatMap(view => view.model.renderers.filter(r => r.tags.includes("fills")).map(r => ({{
      chart: view.model.title.text, side: [...new Set(r.data_source.data.side)],
      time: [...r.data_source.data.time], price: [...r.data_source.data.price]}}))),
    lines: charts.flatMap(view => view.model.renderers.filter(r => !r.tags.includes("fills"))
                                      .map(r => r.data_source.get_length())),
    statistics: document.querySelectorAll("#statistics tr").length,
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


@pytest.mark.parametrize("name", ["swap_trend", "spot_grid"])
def test_the_page_draws_offline_with_a_marker_at_every_fill(recordings, charts, tmp_path, open_page, name):
    recording = recordings[name]
    path = report(recording, tmp_path / "report.html")
    page = open_page(path, BOKEH_DRAWN, PAGE_CONTENT)
    assert (page.errors, page.requests) == ([], [])
    codes = [str(code) for code in recording.codes]
    funding = ["Cumulative funding (negative: paid)"] if recording.funding_rows else []
    assert page.value["titles"] == [f"{code}: opening price and fills" for code in codes] + [
        "NAV and engine equity", "Drawdown of the NAV"] + funding
    assert all(page.value["drawn"])
    assert page.value["time_axes"] == 1
    fills = fills_table(recording)
    expected = []
    for code in codes:
        for side in ("Buy", "Sell"):
            chosen = fills.filter(pc.and_(pc.equal(pc.cast(fills["code"], "string"), code),
                                          pc.equal(pc.cast(fills["side"], "string"), side)))
            expected.append({"chart": f"{code}: opening price and fills", "side": [side] if len(chosen) else [],
                             "time": wall_clock_ms(charts, chosen["time"]), "price": chosen["price"].to_pylist()})
    assert page.value["fills"] == expected
    assert sum(len(markers["time"]) for markers in expected) == fills.num_rows > 0
    assert page.value["statistics"] == len(stats(recording))


def test_hovering_a_marker_shows_the_fill(recordings, tmp_path, open_page):
    recording = recordings["spot_grid"]
    path = report(recording, tmp_path / "report.html")
    page = open_page(path, BOKEH_DRAWN, TOOLTIP, hover=FIRST_BUY)
    fills = fills_table(recording).to_pylist()
    first = next(fill for fill in fills if str(fill["code"]) == str(recording.codes[0]) and fill["side"] == "Buy")
    assert page.errors == []
    assert len(page.value) == 1
    lines = dict(line.split(":\t") for line in page.value[0].splitlines())
    assert list(lines) == ["time", "order", "size", "price", "fee", "remark", "liquidation"]
    assert lines["liquidation"] == "no"
    assert lines["time"] == first["time"].strftime("%Y-%m-%d %H:%M")
    assert lines["order"] == f"{first['direction']} Buy {first['kind']}"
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
    # Four hours of minutes: each price, NAV, equity and drawdown line drops to at most two points a stretch.
    assert page.value["lines"] and all(count <= 2 * 20 + 2 for count in page.value["lines"])
    assert sum(len(markers["time"]) for markers in page.value["fills"]) == fills_table(recording).num_rows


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
