"""Results on the smallest runs that once misled: an idle account counted as capital, spot dust that kept a trade
open, a recording taken in the middle of a minute, a recorder launched twice. Every figure is worked out by hand."""

import datetime
from decimal import Decimal

import pytest

from zarn import Backtest, Codes, Direction, Recorder, Sample, Side, Strategy, Timer, stats
from zarn.results.tables import equity_table, trades_table

BTC, HYPE = Codes.BTC_SWAP, Codes.HYPE
CST = datetime.timezone(datetime.timedelta(hours=8))


def at(minute):
    return datetime.datetime(2024, 1, 1, 0, minute, tzinfo=CST)


class Plan(Strategy):
    """Places the orders of `plan`, (code, side, size, limit), by the minute whose Minutely timer places them
    (None: at start-up); each fills at the next open."""

    plan = {}

    def __on_init__(self, params):
        super().__on_init__(params)
        self.place(None)

    def __on_timer__(self, timer):
        if timer == Timer.Minutely:
            self.place(self.context.time.minute)

    def place(self, minute):
        for code, side, size, limit in self.plan.get(minute, []):
            ok, _, message = self.context.place_order(code, Direction.Long, side, size, limit)
            assert ok, message


def run(strategy, symbols, end, recorder=None, **account):
    recorder = recorder or Recorder()
    Backtest(recorder.attach(strategy), None, "2024-01-01 00:00", end, symbols, history_size=0, **account).launche()
    return recorder


class LongSwap(Plan):
    plan = {None: [(BTC, Side.Buy, 1, 200)]}


@pytest.mark.parametrize("all_accounts, nav, return_pct, drawdown_pct", [
    # 1 BTC_SWAP bought at 100 without fees falls to 90: 10 of the 1000 margin, the cash idle.
    (False, [1000, 1000, 990], -1.0, -1.0),
    (True, [2000, 2000, 1990], -0.5, -0.5),
])
def test_the_nav_counts_the_accounts_the_instruments_use_unless_told_to_count_both(
        candle_files, all_accounts, nav, return_pct, drawdown_pct):
    candle_files.write(BTC, "2024-01-01 00:00", [100, 90])
    recorder = run(LongSwap, [(BTC, 0, 0, 10)], "2024-01-01 00:01", Recorder(all_accounts=all_accounts))
    assert [sample.nav for sample in recorder.samples] == nav
    assert [sample.equity for sample in recorder.samples] == [2000, 2000, 1990]  # the engine's, both accounts
    assert equity_table(recorder, exact=True).column("nav_exact").to_pylist() == nav
    assert Sample.of(recorder.context, all_accounts).nav == nav[-1]  # the engine's figures now, counted alike
    sheet = stats(recorder)
    assert (sheet["return_pct"], sheet["max_drawdown_pct"]) == (pytest.approx(return_pct), pytest.approx(drawdown_pct))


def test_a_spot_only_run_counts_the_cash_and_not_the_idle_margin(candle_files):
    candle_files.write(HYPE, "2024-01-01 00:00", [10, 12])

    class Buys(Plan):
        plan = {None: [(HYPE, Side.Buy, 10, 20)]}

    recorder = run(Buys, [(HYPE, 0, 0, 1)], "2024-01-01 00:01")
    # 10 HYPE for 100 of the 1000 cash, then worth 120.
    assert [sample.nav for sample in recorder.samples] == [1000, 1000, 1020]
    assert stats(recorder)["return_pct"] == pytest.approx(2.0)


class Dust(Plan):
    # 1 HYPE bought at 10 with a fee of 0.001 HYPE leaves 0.999; a sale of 0.99, the size at HYPE's two
    # decimals, leaves 0.009: less than one step, dust.
    plan = {None: [(HYPE, Side.Buy, 1, 20)], 0: [(HYPE, Side.Sell, "0.99", 1)]}


@pytest.fixture
def dusty(candle_files):
    candle_files.write(HYPE, "2024-01-01 00:00", [10, 12, 15])
    return run(Dust, [(HYPE, "0.001", "0.001", 1)], "2024-01-01 00:02", margin=0)


def test_a_spot_trade_closes_when_less_than_a_step_is_left_and_the_dust_is_shown(dusty):
    rows = trades_table(dusty).to_pylist()
    assert [(row["exit_time"], row["max_size"]) for row in rows] == [(at(1), 0.999), (None, 0.009)]
    trade, dust = rows
    # The 0.999 coins cost 9.99; the sale of 0.99 of them takes 9.99 x 0.99 / 0.999 = 9.9 of the cost and
    # brings 11.88, less a fee of 0.01188; the buy's fee was 0.001 HYPE at 10.
    assert (trade["gross_pnl_exact"], trade["fees_exact"], trade["net_pnl_exact"]) == (
        Decimal("1.98"), Decimal("0.02188"), Decimal("1.95812"))
    # The dust kept the rest of the cost, 0.09, and is worth 0.009 x 15 = 0.135 at the last price.
    assert (dust["entry_time"], dust["open_pnl_exact"], dust["net_pnl_exact"]) == (at(1), Decimal("0.045"),
                                                                                   Decimal("0.045"))
    assert dust["entry_price"] == pytest.approx(10)
    sheet = stats(dusty)
    assert (sheet["trades"], sheet["win_rate_pct"]) == (1, 100.0)
    # Cash 1000 - 10 + 11.88 - 0.01188 and the dust at 15.
    nav = equity_table(dusty, exact=True).column("nav_exact").to_pylist()
    assert (nav[0], nav[-1]) == (1000, Decimal("1001.86812") + Decimal("0.135"))
    assert sum(row["net_pnl_exact"] for row in rows) == nav[-1] - nav[0]


def test_dust_joins_the_next_trade_of_its_side(candle_files):
    candle_files.write(HYPE, "2024-01-01 00:00", [10, 12, 10, 10, 15])

    class DustThenAgain(Dust):
        plan = {**Dust.plan, 1: [(HYPE, Side.Buy, 1, 20)], 2: [(HYPE, Side.Sell, "1.008", 1)]}

    recorder = run(DustThenAgain, [(HYPE, "0.001", "0.001", 1)], "2024-01-01 00:04", margin=0)
    rows = trades_table(recorder).to_pylist()
    assert [(row["entry_time"], row["exit_time"]) for row in rows] == [(at(0), at(1)), (at(2), at(3))]
    # The second: the 0.009 dust at its cost 0.09 and 0.999 bought for 9.99, all 1.008 sold at 10.
    assert rows[1]["gross_pnl_exact"] == Decimal("10.08") - Decimal("0.09") - Decimal("9.99")
    assert rows[1]["max_size"] == pytest.approx(1.008)


class ReadsMidMinute(Strategy):
    """Opens 1 BTC_SWAP at once, closes it at the next minute, and takes a recording in every tick."""

    recorder = None

    def __on_init__(self, params):
        super().__on_init__(params)
        self.recordings = []
        self.context.place_order(BTC, Direction.Long, Side.Buy, 1, 1000)

    def __on_backtest_tick__(self):
        self.recordings.append(self.recorder.recording())
        if self.context.time.minute == 0:
            self.context.place_order(BTC, Direction.Long, Side.Sell, 1, 1)


def test_a_recording_taken_mid_minute_includes_the_sample_of_its_fills(candle_files):
    candle_files.write(BTC, "2024-01-01 00:00", [100, 104, 104])
    recorder = Recorder()
    ReadsMidMinute.recorder = recorder
    run(ReadsMidMinute, [(BTC, "0.0005", "0.0002", 10)], "2024-01-01 00:02", recorder)
    first = recorder.strategy.recordings[0]  # at 00:00, after the buy filled, before the first minute's sample
    assert first.moments() == [at(0), at(0)]
    assert [sample.nav for sample in first.samples()] == [1000, Decimal("999.95")]
    recording = recorder.strategy.recordings[1]  # at 00:01, after the sale filled, before the minute's sample
    assert recording.moments() == [at(0), at(0), at(1)]
    # Bought at 100 for a fee of 0.05, sold at 104 for a fee of 0.052.
    assert [sample.nav for sample in recording.samples()] == [1000, Decimal("999.95"), Decimal("1003.898")]
    assert trades_table(recording).column("net_pnl_exact").to_pylist() == [Decimal("3.898")]
    assert recorder.recording().moments() == [at(0), at(0), at(1), at(2)]  # the finished run: no such sample


def test_launching_one_backtest_twice_with_one_recorder_raises_and_keeps_the_first_run(candle_files):
    # A second run reads from two minutes before the first (the offset has moved on by its two steps).
    candle_files.write(BTC, "2023-12-31 23:55", [100] * 5 + [100, 90])
    recorder = Recorder()
    backtest = Backtest(recorder.attach(LongSwap), None, "2024-01-01 00:00", "2024-01-01 00:01",
                        [(BTC, 0, 0, 10)], history_size=0)
    backtest.launche()
    first = recorder.recording()
    with pytest.raises(RuntimeError) as raised:
        backtest.launche()
    assert str(raised.value) == ("the recorder has recorded a run of this backtest already: use a new Recorder "
                                 "for each launche()")
    assert recorder.recording() == first


def test_an_earlier_backtest_launched_after_a_later_one_took_the_recorder_raises(candle_files):
    candle_files.write(BTC, "2024-01-01 00:00", [100, 90, 95, 95, 95])
    recorder = Recorder()
    earlier = Backtest(recorder.attach(LongSwap), None, "2024-01-01 00:00", "2024-01-01 00:01",
                       [(BTC, 0, 0, 10)], history_size=0)
    Backtest(recorder.attach(Strategy), None, "2024-01-01 00:00", "2024-01-01 00:02", [(BTC, 0, 0, 10)],
             history_size=0).launche()
    later = recorder.recording()
    with pytest.raises(RuntimeError) as raised:
        earlier.launche()
    assert str(raised.value) == "the recorder records a later backtest now: use a new Recorder for each backtest"
    assert recorder.recording() == later and later.moments() == [at(0), at(0), at(1), at(2)]


def test_a_recorder_attached_to_a_new_backtest_starts_a_new_recording(candle_files):
    candle_files.write(BTC, "2024-01-01 00:00", [100, 90, 95, 95, 95])
    recorder = run(LongSwap, [(BTC, 0, 0, 10)], "2024-01-01 00:01")
    run(Strategy, [(BTC, 0, 0, 10)], "2024-01-01 00:02", recorder)
    assert recorder.recording().moments() == [at(0), at(0), at(1), at(2)]
    assert recorder.fills == [] and recorder.placed == {}
