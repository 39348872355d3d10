"""What the toolkit shows of the order kinds and of refused placements: the kind of each fill in the fills and
trades tables, the refusals in the recorder, the summary and the sheet, and the one Warn line at a run's end."""

import datetime

import pytest

from zarn import Backtest, Codes, Direction, Recorder, Side, Strategy, Summary, Timer, fills_table, stats, trades_table

HYPE, BTC = Codes.HYPE, Codes.BTC_SWAP
LONG, BUY, SELL = Direction.Long, Side.Buy, Side.Sell
SYMBOLS = [(HYPE, "0.001", "0.0005", 1), (BTC, "0.0005", "0.0002", 10)]
CST = datetime.timezone(datetime.timedelta(hours=8))


class Bracketed(Strategy):
    """Minute 0: a market buy of 1 BTC_SWAP, filled at minute 1; minute 1: a stop-loss at 95, which the open of 94
    at minute 3 triggers, and a market buy of 1 HYPE that stays held. Minute 2 asks for what the account cannot
    carry: three swap opens beyond the margin and one spot buy beyond the cash."""

    def __on_timer__(self, timer):
        if timer != Timer.Minutely:
            return
        context, minute = self.context, self.context.time.minute
        if minute == 0:
            assert context.place_market_order(BTC, LONG, BUY, 1)[0]
        elif minute == 1:
            assert context.place_stop_order(BTC, LONG, SELL, 1, 95)[0]
            assert context.place_market_order(HYPE, LONG, BUY, 1)[0]
        elif minute == 2:
            for _ in range(3):
                assert not context.place_market_order(BTC, LONG, BUY, 1000)[0]
            assert not context.place_order(HYPE, LONG, BUY, 10**6, 10)[0]


@pytest.fixture
def run(candle_files, capfd):
    candle_files.write(HYPE, "2024-01-01 00:00", [10, 10, 10, 10])
    candle_files.write(BTC, "2024-01-01 00:00", [100, 100, 100, 94])
    recorder = Recorder()
    Backtest(recorder.attach(Bracketed), None, "2024-01-01 00:00", "2024-01-01 00:03", SYMBOLS,
             history_size=0).launche()
    return recorder, capfd.readouterr().out


def test_the_fills_and_trades_tables_show_the_order_kinds(run):
    recorder, _ = run
    fills = fills_table(recorder)
    assert list(zip(fills.column("code").to_pylist(), fills.column("kind").to_pylist())) == [
        ("BTC_SWAP", "market"), ("HYPE", "market"), ("BTC_SWAP", "stop")]
    assert [fill.kind for fill in recorder.fills] == ["market", "market", "stop"]
    trades = trades_table(recorder)
    assert trades.column("entry_kind").to_pylist() == ["market", "market"]
    assert trades.column("exit_kind").to_pylist() == ["stop", None]  # the HYPE coins are still held


def test_refusals_are_kept_per_instrument_and_reason_and_counted_in_the_summary_and_the_sheet(run):
    recorder, _ = run
    minute = datetime.datetime(2024, 1, 1, 0, 2, tzinfo=CST)
    assert [(entry.code, entry.reason, entry.orders, entry.first) for entry in recorder.refused] == [
        (BTC, "margin", 3, minute), (HYPE, "cash", 1, minute)]
    assert recorder.recording().refused == tuple(recorder.refused)
    summary = Summary.of(recorder)
    assert [(activity.code, activity.refused) for activity in summary.instruments] == [(HYPE, 1), (BTC, 3)]
    assert summary.refused == 4
    sheet = stats(recorder)
    assert (sheet["refused"], sheet["refused_HYPE"], sheet["refused_BTC_SWAP"]) == (4, 1, 3)


def test_a_run_with_refusals_ends_with_one_warn_line_that_says_how_many_and_why(run):
    _, out = run
    warnings = [line for line in out.splitlines() if "🚨" in line]
    assert warnings == ["2024-01-01 00:03:00 📊🐺🚨 - 4 orders refused: 3 BTC_SWAP for lack of margin, 1 HYPE for "
                        "lack of cash, first at 2024-01-01 00:02:00"]


def test_a_run_without_refusals_writes_no_such_line(candle_files, capfd):
    candle_files.write(BTC, "2024-01-01 00:00", [100, 100])
    recorder = Recorder()
    Backtest(recorder.attach(Strategy), None, "2024-01-01 00:00", "2024-01-01 00:01", SYMBOLS[1:],
             history_size=0).launche()
    assert recorder.refused == [] and stats(recorder)["refused"] == 0
    assert "🚨" not in capfd.readouterr().out
