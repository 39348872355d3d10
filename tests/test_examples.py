"""The example strategies trade on the synthetic sample candles: a short stretch of the same candles the demo
uses (the random walk does not depend on where it ends)."""

import pathlib
import runpy
import subprocess
import sys
import types

import pytest

from zarn import Codes
from zarn.data.sample import write_sample_data
from zarn.results.sheet import stats

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent / "examples"
BEGIN, END = "2024-01-01 00:00", "2024-01-01 03:00"


def load(name):
    """The example's module namespace, run as an import rather than as the main script."""
    return types.SimpleNamespace(**runpy.run_path(str(EXAMPLES / f"{name}.py")))


@pytest.fixture(scope="module")
def sample_dir(tmp_path_factory):
    directory = tmp_path_factory.mktemp("sample")
    write_sample_data(directory, begin=BEGIN, end=END, funding=True)
    return directory


@pytest.mark.parametrize("name, codes", [
    ("swap_trend", [Codes.BTC_SWAP, Codes.ETH_SWAP]),
    ("spot_grid", [Codes.HYPE, Codes.PURR]),
])
def test_each_example_trades_on_both_of_its_instruments(sample_dir, monkeypatch, name, codes):
    monkeypatch.chdir(sample_dir)
    recorder = load(name).run(BEGIN, END)
    assert recorder.codes == codes
    assert all(any(fill.code == code for fill in recorder.fills) for code in codes), recorder.fills
    assert all(recorder.placed[code] > 0 for code in codes)


def test_the_example_command_writes_the_sample_candles_once_then_prints_the_summary(tmp_path, monkeypatch, capsys):
    monkeypatch.chdir(tmp_path)  # the command works from its working directory; this restores the test's
    example = load("swap_trend")
    argv = ["--workdir", str(tmp_path / "demo"), "--begin", BEGIN, "--end", "2024-01-01 00:30"]
    example.run_example("swap_trend", "Trend.", example.run, argv)
    first = capsys.readouterr().out.splitlines()
    example.run_example("swap_trend", "Trend.", example.run, argv)
    second = capsys.readouterr().out.splitlines()
    data = tmp_path / "demo" / "data"
    assert first[0] == f"swap_trend: wrote the synthetic sample candles in {data}"
    assert second[0] == f"swap_trend: using the synthetic sample candles in {data}"
    assert first[1].startswith("funding over the run: ") and first[1].endswith("; negative: the positions paid it")
    assert first[2] == second[2] == "summary 2024-01-01 00:00 to 2024-01-01 00:30 (+08:00), 32 samples"
    assert first[1:] == second[1:]
    assert first[-1] in (f"equity chart: {tmp_path / 'demo' / 'swap_trend-equity.png'}",
                         "equity chart: skipped (matplotlib is not installed)")


@pytest.mark.parametrize("option, value, message", [
    ("--begin", "2024-1-1", "argument --begin: '2024-1-1' is no time (YYYY-MM-DD[ HH:MM[:SS]] at +08:00, or its "
                            "digits alone such as 202401150930)"),
    ("--end", "2023-12-31", "argument --end: '2023-12-31' is not after --begin '2024-01-01 00:00'"),
])
def test_the_example_command_refuses_a_range_before_writing_anything(tmp_path, capsys, option, value, message):
    example = load("swap_trend")
    with pytest.raises(SystemExit) as exited:
        example.run_example("swap_trend", "Trend.", example.run, ["--workdir", str(tmp_path), option, value])
    assert exited.value.code == 2
    assert capsys.readouterr().err.splitlines()[-1] == f"swap_trend: error: {message}"
    assert not any(tmp_path.iterdir())


@pytest.mark.parametrize("own_data, heading", [
    ([], "<h1>swap_trend on the synthetic sample candles</h1>"),
    (["--own-data"], "<h1>SwapTrend: 2024-01-01 00:00 to 2024-01-01 00:30 (+08:00)</h1>"),
])
def test_the_example_report_calls_the_candles_synthetic_only_when_they_are(tmp_path, monkeypatch, own_data,
                                                                            heading):
    pytest.importorskip("bokeh")
    monkeypatch.chdir(tmp_path)  # the command works from its working directory; this restores the test's
    write_sample_data(tmp_path, begin=BEGIN, end=END, funding=True)  # the user's own files, to the example
    example = load("swap_trend")
    argv = ["--workdir", str(tmp_path), *own_data, "--begin", BEGIN, "--end", "2024-01-01 00:30"]
    example.run_example("swap_trend", "Trend.", example.run, argv)
    assert heading in (tmp_path / "swap_trend-report.html").read_text(encoding="utf-8")


def test_the_first_strategy_shows_its_start_up_orders_and_account(capsys):
    load("first_strategy").main()
    lines = capsys.readouterr().out.splitlines()
    assert lines[-4:] == [
        "cash   total 1000, frozen 255.0, avail 745.0",
        "margin total 500, frozen 43.5678, avail 456.4322",
        "equity 1500 at 2024-01-01 00:00 +08:00",
        "backtest 2024-01-01 00:00:00+08:00 → 2024-01-02 00:00:00+08:00, history offset 5000",
    ]


def test_the_sweep_example_prints_its_best_parameter_sets(sample_dir, monkeypatch, capsys):
    monkeypatch.syspath_prepend(str(EXAMPLES))  # the workers import the strategy from its module
    load("swap_trend_sweep").main(["--workdir", str(sample_dir), "--begin", BEGIN, "--end", END])
    lines = capsys.readouterr().out.splitlines()
    assert lines[1] == "11 parameter sets, the best 5 by return_pct:"
    assert lines[2].split() == ["fast", "slow", "return_pct", "sharpe", "max_drawdown_pct", "trades", "win_rate_pct",
                                "fees", "run_seconds", "error"]
    assert len(lines) == 8


def run_demo_command(tmp_path, monkeypatch, capsys):
    """The swap trend example's command over half an hour in tmp_path/demo, and the lines it printed."""
    monkeypatch.chdir(tmp_path)
    example = load("swap_trend")
    example.run_example("swap_trend", "Trend.", example.run,
                        ["--workdir", str(tmp_path / "demo"), "--begin", BEGIN, "--end", "2024-01-01 00:30"])
    return example, capsys.readouterr().out.splitlines()


def test_the_example_command_ends_with_the_statistics_sheet_and_where_the_report_and_chart_are(
        tmp_path, monkeypatch, capsys):
    example, lines = run_demo_command(tmp_path, monkeypatch, capsys)
    demo = tmp_path / "demo"
    assert lines[-2:] == [f"report: {demo / 'swap_trend-report.html'} (open it in a web browser)",
                          f"equity chart: {demo / 'swap_trend-equity.png'}"]
    assert (demo / "swap_trend-report.html").read_text(encoding="utf-8").startswith("<!DOCTYPE html>")
    monkeypatch.chdir(demo)
    sheet = str(stats(example.run(BEGIN, "2024-01-01 00:30"))).splitlines()
    assert lines[-2 - len(sheet):-2] == sheet


def test_without_bokeh_the_example_command_says_the_report_was_skipped(tmp_path, monkeypatch, capsys,
                                                                        without_bokeh):
    _, lines = run_demo_command(tmp_path, monkeypatch, capsys)
    assert lines[-2].startswith("report: skipped (report() draws with Bokeh: pip install 'zarn[report]' ")
    assert not (tmp_path / "demo" / "swap_trend-report.html").exists()


def test_the_first_strategy_explains_itself_with_help_instead_of_running():
    shown = subprocess.run([sys.executable, str(EXAMPLES / "first_strategy.py"), "--help"], capture_output=True,
                           text=True, timeout=60, check=True).stdout
    assert shown.startswith("usage: first_strategy [-h]\n\nA first strategy: builds a backtest of one spot pair")
    assert "placed" not in shown
