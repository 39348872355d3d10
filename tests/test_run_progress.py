"""The progress bar of `zarn.launch`: minutes done out of the run's, read from the backtest's context by a thread
of its own; off with progress=False; gone, thread and all, when the run ends or fails."""

import threading
import time

import pytest

from zarn import Backtest, Codes, Context, Direction, Recorder, Side, Strategy, Timer, launch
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


def test_no_bar_when_turned_off(run, capsys):
    run(Slow, progress=False)
    assert capsys.readouterr().err == "" and _progress_threads() == []


def test_a_strategy_that_keeps_no_context_has_its_bar_too(run, capsys):
    run(KeepsNoContext)
    assert "backtest: 100%" in capsys.readouterr().err.split("\r")[-1] and _progress_threads() == []


def test_a_failing_run_closes_its_bar_and_raises_as_it_would(run, capsys):
    with pytest.raises(ValueError, match="^the strategy gave up$"):
        run(Slow, {"fail_at": 30})
    shown = capsys.readouterr().err.split("\r")[-1]
    assert f"/{MINUTES}" in shown and "100%" not in shown
    assert _progress_threads() == []


class Buys(Strategy):
    def __on_timer__(self, timer):
        if timer == Timer.Minutely and (self.context.time.hour, self.context.time.minute) == (0, 1):
            self.context.place_market_order(Codes.BTC_SWAP, Direction.Long, Side.Buy, 1)


@pytest.mark.parametrize("make", [Buys, Recorder().attach(Buys), KeepsNoContext],
                         ids=["Strategy", "recorded Strategy", "plain class"])
def test_the_backtest_gives_the_context_of_its_run(candle_files, make):
    candle_files.write(Codes.BTC_SWAP, "2024-01-01 00:00", [100.0] * MINUTES)
    backtest = Backtest(make, None, "2024-01-01 00:00", "2024-01-01 01:59", SYMBOLS, history_size=0)
    context = backtest.context
    assert type(context) is Context and context.time == backtest.begin
    backtest.launche()
    # The view reads the record the run changed, whoever else holds one.
    assert context.time == backtest.end and backtest.context.time == backtest.end
    assert context.margin.total == backtest.context.margin.total
    if make is not KeepsNoContext:
        assert context.symbols[Codes.BTC_SWAP].position.long.size.total == 1
