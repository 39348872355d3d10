"""The progress bar of `zarn.launch`: minutes done out of the run's, read from the strategy's context by a thread
of its own; off with progress=False; gone, thread and all, when the run ends or fails."""

import threading
import time

import pytest

from zarn import Backtest, Codes, Recorder, Strategy, Timer, launch
from zarn.data import progress

SYMBOLS = [(Codes.BTC_SWAP, "0.0005", "0.0002", 10)]
MINUTES = 120


class Slow(Strategy):
    """Takes a moment each minute, so that the bar is redrawn during the run; fails at `fail_at` when given."""

    def __on_timer__(self, timer):
        if timer == Timer.Minutely:
            time.sleep(0.002)
            if self.params and self.context.time.minute == self.params["fail_at"]:
                raise ValueError("the strategy gave up")


class KeepsNoContext:
    def __getattr__(self, name):
        if name.startswith("__on_"):
            return lambda *args: None
        raise AttributeError(name)


@pytest.fixture
def run(candle_files, monkeypatch):
    candle_files.write(Codes.BTC_SWAP, "2024-01-01 00:00", [100.0] * MINUTES)
    monkeypatch.setattr(progress, "DELAY", 0.0)
    monkeypatch.setattr(progress, "UPDATES_PER_SECOND", 50)

    def launched(strategy, params=None, **options):
        backtest = Backtest(strategy, params, "2024-01-01 00:00", "2024-01-01 01:59", SYMBOLS, history_size=0)
        launch(backtest, [Codes.BTC_SWAP], **options)

    return launched


def _progress_threads():
    return [thread for thread in threading.enumerate() if thread.name == "zarn progress"]


def test_a_run_shows_its_minutes_done_on_standard_error(run, capsys):
    run(Slow)
    bar = capsys.readouterr().err.split("\r")
    assert any("backtest:" in frame and f"/{MINUTES}" in frame for frame in bar[:-1])  # drawn while running
    assert "backtest: 100%" in bar[-1] and f"{MINUTES}/{MINUTES} [" in bar[-1] and "min/s" in bar[-1]
    assert _progress_threads() == []


@pytest.mark.parametrize("strategy, options", [(Slow, {"progress": False}), (KeepsNoContext, {})],
                         ids=["progress=False", "no context kept"])
def test_no_bar_when_turned_off_or_without_a_context(run, capsys, strategy, options):
    run(strategy, **options)
    assert capsys.readouterr().err == "" and _progress_threads() == []


def test_a_failing_run_closes_its_bar_and_raises_as_it_would(run, capsys):
    with pytest.raises(ValueError, match="^the strategy gave up$"):
        run(Slow, {"fail_at": 30})
    shown = capsys.readouterr().err.split("\r")[-1]
    assert f"/{MINUTES}" in shown and "100%" not in shown
    assert _progress_threads() == []


@pytest.mark.parametrize("make", [Strategy, Recorder().attach(Strategy), Recorder().attach(KeepsNoContext)],
                         ids=["Strategy", "recorded Strategy", "recorded plain class"])
def test_the_context_is_found_through_the_hooks_of_the_backtest(make):
    backtest = Backtest(make, None, "2024-01-01", "2024-01-02", SYMBOLS)
    found = progress.run_context(backtest)
    assert found is not None and found.time == backtest.begin


def test_a_strategy_that_keeps_no_context_has_none_to_find():
    assert progress.run_context(Backtest(KeepsNoContext, None, "2024-01-01", "2024-01-02", SYMBOLS)) is None
