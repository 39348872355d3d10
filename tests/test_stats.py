import datetime
import html
import math
import pickle
import statistics
from decimal import Decimal

import numpy as np
import pandas as pd
import pytest

import results_run
from results_run import HYPE
from zarn import Backtest, Direction, Recorder, Side, Stats, Strategy, Summary, Timer, stats
from zarn.results.sheet_figures import _mean_and_deviation
from zarn.results.tables import equity_table, trades_table

CST = datetime.timezone(datetime.timedelta(hours=8))
MINUTES_A_YEAR = 365 * 24 * 60


def at(minute):
    return datetime.datetime(2024, 1, 1, 0, minute, tzinfo=CST)


class TwoTrips(Strategy):
    """10 HYPE bought at the first minute and sold at 00:04, then 10 bought at 00:05 and sold at 00:07."""

    def __on_init__(self, params):
        super().__on_init__(params)
        self.order(Side.Buy)

    def __on_timer__(self, timer):
        if timer == Timer.Minutely and self.context.time.minute in (3, 4, 6):
            self.order(Side.Sell if self.context.time.minute != 4 else Side.Buy)

    def order(self, side):
        ok, _, message = self.context.place_order(HYPE, Direction.Long, side, 10, 100 if side == Side.Buy else 1)
        assert ok, message


@pytest.fixture
def sheet(candle_files):
    # No fees: the nav at the samples is 1000, then per minute 1000 1010 990 1020 1020 1020 1000 1010.
    candle_files.write(HYPE, "2024-01-01 00:00", [10, 11, 9, 12, 12, 12, 10, 11])
    recorder = Recorder()
    Backtest(recorder.attach(TwoTrips), None, "2024-01-01 00:00", "2024-01-01 00:07", [(HYPE, 0, 0, 1)],
             cash=1000, margin=0, history_size=0).launche()
    return stats(recorder)


NAV = [1000, 1000, 1010, 990, 1020, 1020, 1020, 1000, 1010]
RETURNS = [b / a - 1 for a, b in zip(NAV, NAV[1:])]
SCALE = math.sqrt(MINUTES_A_YEAR)


def test_each_statistic_against_its_hand_computed_value(sheet):
    downside = math.sqrt(sum(min(r, 0) ** 2 for r in RETURNS) / len(RETURNS))
    expected = {
        "start": at(0), "end": at(7), "duration": datetime.timedelta(minutes=7),
        "exposure_pct": 75.0,  # held at 00:00-00:03 and 00:05-00:06: 6 of the 8 minutes
        "nav_final": 1010.0, "nav_peak": 1020.0, "equity_final": 1010.0, "return_pct": 1.0,
        "buy_and_hold_pct_HYPE": 10.0,
        "return_ann_pct": math.inf,  # 1% in 7 minutes, compounded over a year
        "volatility_ann_pct": 100 * statistics.stdev(RETURNS) * SCALE,
        "sharpe": statistics.mean(RETURNS) / statistics.stdev(RETURNS) * SCALE,
        "sortino": statistics.mean(RETURNS) / downside * SCALE,
        "calmar": math.inf,
        # 990 below the peak 1010 until 00:03, and 1000 then 1010 below 1020 from 00:06 to the end.
        "max_drawdown_pct": 100 * (990 / 1010 - 1), "avg_drawdown_pct": 50 * (990 / 1010 - 1 + 1000 / 1020 - 1),
        "max_drawdown_duration": datetime.timedelta(minutes=2), "avg_drawdown_duration": datetime.timedelta(minutes=2),
        # +20 on 100 (20%), then -10 on 120 (-8.33%).
        "trades": 2, "win_rate_pct": 50.0, "best_trade_pct": 20.0, "worst_trade_pct": -100 / 12,
        "avg_trade_pct": 100 * (math.sqrt(1.2 * (1 - 1 / 12)) - 1),
        "max_trade_duration": datetime.timedelta(minutes=4), "avg_trade_duration": datetime.timedelta(minutes=3),
        "profit_factor": 2.0, "expectancy_pct": 50 * (0.2 - 1 / 12),
        "sqn": math.sqrt(2) * 5 / statistics.stdev([20, -10]),
        "fees": Decimal(0), "net_pnl_HYPE": Decimal(10), "refused": 0, "refused_HYPE": 0,
    }
    assert list(sheet) == list(expected)
    for name, value in expected.items():
        assert sheet[name] == (pytest.approx(value, rel=1e-12) if isinstance(value, float) else value), name


def test_the_sheet_is_a_read_only_mapping_that_pickles(sheet):
    assert isinstance(sheet, Stats) and len(sheet) == len(sheet.to_dict()) == 32
    with pytest.raises(TypeError):
        sheet["trades"] = 3
    assert pickle.loads(pickle.dumps(sheet)) == sheet
    series = sheet.to_pandas()
    assert isinstance(series, pd.Series) and list(series.index) == list(sheet) and series["trades"] == 2


def test_the_sheet_reads_as_aligned_text_and_as_an_html_table(sheet):
    lines = repr(sheet).splitlines()
    assert lines[:4] == ["start                  2024-01-01 00:00",
                         "end                    2024-01-01 00:07",
                         "duration               0:07:00",
                         "exposure_pct           75.00%"]
    assert "return_ann_pct         inf%" in lines and "net_pnl_HYPE           10.00" in lines
    page = sheet._repr_html_()
    assert page.startswith('<table class="zarn-stats"><tbody><tr><th style="text-align:left">start</th>')
    assert page.count("<tr>") == 32


def test_a_recording_without_samples_has_no_sheet():
    with pytest.raises(ValueError) as raised:
        stats(Recorder())
    assert str(raised.value) == ("the recording has no samples: hand recorder.attach(strategy) to Backtest and run "
                                 "it")


@pytest.fixture
def days(candle_files, monkeypatch):
    """The round trips of the tables tests over three days, sampled every minute."""
    minutes = 3 * 1440
    monkeypatch.setattr(results_run, "MINUTES", minutes)
    results_run.write_candles(candle_files, minutes)
    recorder = Recorder()
    Backtest(recorder.attach(results_run.RoundTrips), None, "2024-01-01 00:00", "2024-01-03 23:59",
             results_run.SYMBOLS, history_size=0).launche()
    return recorder.recording()


def test_the_sheet_agrees_with_quantstats_on_the_same_nav_and_trades(days):
    qs = pytest.importorskip("quantstats")
    sheet = stats(days)
    equity = equity_table(days).to_pandas()
    # quantstats wants one return per distinct time; the start-up sample shares the first minute's time.
    returns = equity["nav"].pct_change().iloc[1:]
    returns.index = equity["time"].iloc[1:]
    assert sheet["sharpe"] == pytest.approx(qs.stats.sharpe(returns, periods=MINUTES_A_YEAR), rel=1e-9)
    assert sheet["sortino"] == pytest.approx(qs.stats.sortino(returns, periods=MINUTES_A_YEAR), rel=1e-9)
    assert sheet["volatility_ann_pct"] == pytest.approx(
        100 * qs.stats.volatility(returns, periods=MINUTES_A_YEAR), rel=1e-9)
    nav = equity["nav"].iloc[1:]
    nav.index = returns.index
    assert equity["nav"].iloc[0] == nav.iloc[0]  # nothing fills at the first minute
    assert sheet["max_drawdown_pct"] == pytest.approx(100 * qs.stats.max_drawdown(nav), rel=1e-9)
    # quantstats counts one period per return; the sheet measures the time from the first sample to the last,
    # which is one period less, since the start-up sample and the first minute share a time.
    years = len(returns) / MINUTES_A_YEAR
    compounded = (1 + qs.stats.cagr(returns, periods=MINUTES_A_YEAR)) ** (years / (years - 1 / MINUTES_A_YEAR))
    assert sheet["return_ann_pct"] == pytest.approx(100 * (compounded - 1), rel=1e-9)
    trades = trades_table(days).to_pandas()
    closed = trades[trades["exit_time"].notna()]
    assert sheet["trades"] == len(closed) > 100
    assert sheet["profit_factor"] == pytest.approx(qs.stats.profit_factor(closed["net_pnl"]), rel=1e-9)
    # quantstats leaves trades of exactly 0 out of its win rate; none is 0 here.
    assert (closed["net_pnl"] != 0).all()
    assert sheet["win_rate_pct"] == pytest.approx(100 * qs.stats.win_rate(closed["net_pnl"]), rel=1e-9)
    assert sheet["best_trade_pct"] == pytest.approx(100 * qs.stats.best(closed["return"]), rel=1e-9)
    assert sheet["worst_trade_pct"] == pytest.approx(100 * qs.stats.worst(closed["return"]), rel=1e-9)


def test_a_summary_shows_itself_as_its_table(candle_files):
    summary = Summary.of(results_run.run(candle_files))
    assert repr(summary) == summary.table()
    assert summary._repr_html_() == f"<pre>{html.escape(summary.table())}</pre>"


@pytest.mark.parametrize("count", [2, 3, 17, 1000, 54321])
def test_the_sheets_mean_and_deviation_are_numpys_to_the_last_bit(count):
    values = np.random.default_rng(count).standard_normal(count) * 1e-3 + 0.5
    assert _mean_and_deviation(values) == (float(np.mean(values)), float(np.std(values, ddof=1)))
