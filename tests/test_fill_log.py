"""The fill log the engine keeps once `Context.keep_fill_log()` is called: each fill as `fill_row` reads it when the
strategy hears of the fill, each funding payment, and the placements and cancellations per instrument, which the
`Recorder` reads instead of listening to order and margin events."""

import sys
from decimal import Decimal

import pyarrow as pa
import pytest

from zarn import (Backtest, Codes, Direction, OrderStatus, Recorder, Side, Strategy, Timer, trades_table,
                  write_funding)

BTC, HYPE = Codes.BTC_SWAP, Codes.HYPE
LONG, SHORT, BUY, SELL = Direction.Long, Direction.Short, Side.Buy, Side.Sell
AT_0100 = 1704042000  # 2024-01-01 01:00 +08:00, in seconds
MINUTE_NS = 60 * 10**9


def minute(hh_mm):
    """Nanoseconds since the epoch of 2024-01-01 `hh_mm` (+08:00)."""
    hours, minutes = map(int, hh_mm.split(":"))
    return (AT_0100 + (hours - 1) * 3600) * 10**9 + minutes * MINUTE_NS


class Busy(Strategy):
    """From 00:30: a long of 2 and a short of 1 BTC_SWAP at 100 and 1.5 HYPE at 20, 1 HYPE sold at 00:45 and
    0.4 by a stop at 00:53, and orders that end every way but filling (HYPE is 21 at 00:51, 20 otherwise); BTC_SWAP pays funding at 01:00 at 110 and crashes to 40 at 01:10,
    which liquidates both sides. It starts the fill log first thing, unless a recorder does, and in its own order
    hook it reads `fill_row` of each fill."""

    def __init__(self, keep_log=True):
        self.keep_log = keep_log
        self.read = []

    def __on_init__(self, params):
        if self.keep_log:
            self.context.keep_fill_log()
        place = self.context.place_order
        place(BTC, LONG, BUY, 2, 100, id="a")
        place(BTC, SHORT, SELL, 1, 100, id="b")
        place(HYPE, LONG, BUY, "1.5", 20, id="c")
        assert not place(HYPE, LONG, BUY, 1000, 20)[0]  # refused: no placement to count

    def __on_backtest_tick__(self):
        context = self.context
        at = f"{context.time:%H:%M}"
        if at == "00:35":
            context.place_order(BTC, LONG, SELL, 1, 1000, id="rests")  # cancelled by the liquidation
        elif at == "00:40":
            context.place_order(HYPE, LONG, BUY, 1, 1, id="low")  # rests, then the strategy cancels it
        elif at == "00:42":
            context.cancel_order(HYPE, "low")
        elif at == "00:45":
            context.place_order(HYPE, LONG, SELL, 1, 20, id="d", remark="half")
        elif at == "00:50":
            # 4.4 * 20 of the 89.992 of cash as placed, but the price is 21 as it fills: cancelled then.
            context.place_market_order(HYPE, LONG, BUY, "4.4", id="unpaid")
        elif at == "00:52":
            context.place_order(HYPE, LONG, SELL, "0.4", 30, id="high")
            context.place_stop_order(HYPE, LONG, SELL, "0.4", 20, id="stop", oco="high")  # fills, cancels "high"

    def __on_order__(self, order):
        if order.status == OrderStatus.Complete:
            self.read.append(self.context.fill_row(order))


@pytest.fixture
def busy_files(candle_files):
    opens = [100.0] * 50
    opens[30] = 110.0
    opens[40:] = [40.0] * 10
    candle_files.write(BTC, "2024-01-01 00:30", opens)
    candle_files.write(HYPE, "2024-01-01 00:30", [20.0] * 21 + [21.0] + [20.0] * 28)
    write_funding(BTC, pa.table({"time": [AT_0100 - 3600, AT_0100], "rate": [0.0003, 0.0001]}), candle_files.root,
                  unit="s")
    return candle_files


def run_busy(strategy):
    """`strategy` (a `Busy`, or a factory) from 00:30 to 01:19 on 30 of margin and 100 of cash; its context."""
    make = strategy if not isinstance(strategy, Strategy) else (lambda: strategy)
    backtest = Backtest(make, None, "2024-01-01 00:30", "2024-01-01 01:19",
                        [(BTC, "0.0005", "0.0002", 10), (HYPE, "0.0004", "0.0001", 1)], cash=100, margin=30,
                        history_size=0, funding=True, liquidation=True)
    backtest.launche()
    return backtest.context


def without_ids(rows):
    return [row[:8] + row[9:] for row in rows]


def test_the_log_holds_each_fill_as_fill_row_read_it_when_the_strategy_heard_of_it(busy_files):
    strategy = Busy()
    context = run_busy(strategy)
    assert context.fill_log() == strategy.read
    # Fees at the taker rate: 2 * 100 * 0.0005, 1 * 100 * 0.0005, 1.5 HYPE * 0.0004 in HYPE (1.5 - 0.0006 held),
    # 1 * 20 * 0.0004; the stop sells 0.4 at 20 for 0.0032. The liquidation closes 2 and 1 at 40: the long loses
    # 120, the short makes 60, with fees of 0.04 and 0.02, on 29.85 - 0.022 + 0.011 of margin: 30.221 short, so
    # both closing rows read the margin at 0.
    assert without_ids(context.fill_log()) == [
        (minute("00:30"), "2", "100", "0.1000", "2", "100", "100", "29.9000", BTC, LONG, BUY, None, "limit", False),
        (minute("00:30"), "1", "100", "0.0500", "1", "100", "100", "29.8500", BTC, SHORT, SELL, None, "limit", False),
        (minute("00:30"), "1.5", "20", "0.00060", "1.49940", "20", "70.0", "29.8500", HYPE, LONG, BUY, None, "limit",
         False),
        (minute("00:46"), "1", "20", "0.0080", "0.49940", "20", "89.9920", "29.8500", HYPE, LONG, SELL, "half",
         "limit", False),
        (minute("00:53"), "0.4", "20", "0.00320", "0.09940", "20", "97.98880", "29.8500", HYPE, LONG, SELL, None,
         "stop", False),
        (minute("01:10"), "2", "40", "0.0400", "0", "0", "97.98880", "0", BTC, LONG, SELL, None, "market", True),
        (minute("01:10"), "1", "40", "0.0200", "0", "0", "97.98880", "0", BTC, SHORT, BUY, None, "market", True),
    ]
    assert [row[8] for row in context.fill_log()[:5]] == ["a", "b", "c", "d", "stop"]
    assert context.shortfall == Decimal("30.2210")


def test_the_funding_log_holds_each_payment_with_the_fills_logged_before_it(busy_files):
    context = run_busy(Busy())
    # At 01:00 the long pays 2 * 110 * 0.0001 and the short earns 1 * 110 * 0.0001; the hour before, at 00:00,
    # came before the run.
    assert context.funding_log() == [(minute("01:00"), BTC, LONG, "-0.0220", 5),
                                     (minute("01:00"), BTC, SHORT, "0.0110", 5)]


def test_order_counts_count_placements_and_every_way_an_order_is_cancelled(busy_files):
    context = run_busy(Busy())
    # Cancelled: "low" by the strategy, "unpaid" as it would fill, "high" by its filled stop, "rests" by the
    # liquidation. A resting order is no event of either kind, and a refused placement never became an order.
    assert context.order_counts() == ({BTC: 3, HYPE: 6}, {HYPE: 3, BTC: 1})
    assert [list(counts) for counts in context.order_counts()] == [[BTC, HYPE], [HYPE, BTC]]


def test_the_log_starts_empty_and_a_second_start_keeps_it(busy_files):
    seen = []

    class StartsTwice(Busy):
        def __on_init__(self, params):
            context = self.context
            seen.append((context.fill_log(), context.funding_log(), context.order_counts()))
            super().__on_init__(params)
            context.keep_fill_log()  # after four placements: they stay counted

    context = run_busy(StartsTwice())
    assert seen == [([], [], ({}, {}))]
    assert len(context.fill_log()) == 7 and len(context.funding_log()) == 2
    assert context.order_counts()[0] == {BTC: 3, HYPE: 6}


def test_without_the_log_nothing_is_kept(busy_files):
    context = run_busy(Busy(keep_log=False))
    assert (context.fill_log(), context.funding_log(), context.order_counts()) == ([], [], ({}, {}))


def test_the_readers_start_from_the_entry_asked_for(busy_files):
    context = run_busy(Busy())
    fills, paid = context.fill_log(), context.funding_log()
    assert context.fill_log(5) == fills[5:] and context.fill_log(start=7) == [] and context.fill_log(99) == []
    assert context.funding_log(1) == paid[1:] and context.funding_log(start=2) == []


@pytest.mark.parametrize("method", ["fill_log", "funding_log"])
@pytest.mark.parametrize("start, error, message", [
    (-1, OverflowError, "can't convert negative int to unsigned"),
    ("1", TypeError, "argument 'start': 'str' object cannot be interpreted as an integer"),
])
def test_a_start_that_is_not_a_count_is_refused(busy_files, method, start, error, message):
    context = run_busy(Busy())
    with pytest.raises(error) as raised:
        getattr(context, method)(start)
    assert str(raised.value) == message
    assert len(context.fill_log()) == 7  # the log is as it was


def test_a_log_started_after_a_payment_logs_what_the_sums_moved_since(candle_files):
    candle_files.write(BTC, "2024-01-01 00:30", [100.0] * 30 + [110.0] + [100.0] * 69)
    write_funding(BTC, pa.table({"time": [AT_0100 + hour * 3600 for hour in (-1, 0, 1)],
                                 "rate": [0.0003, 0.0001, 0.0002]}), candle_files.root, unit="s")

    class StartsLate(Strategy):
        def __on_init__(self, params):
            self.context.place_order(BTC, LONG, BUY, 2, 100)
            self.context.place_order(BTC, SHORT, SELL, 1, 100)

        def __on_backtest_tick__(self):
            if f"{self.context.time:%H:%M}" == "01:30":
                self.context.keep_fill_log()

    backtest = Backtest(StartsLate, None, "2024-01-01 00:30", "2024-01-01 02:09", [(BTC, "0.0005", "0.0002", 10)],
                        cash=0, margin=100, history_size=0, funding=True)
    backtest.launche()
    context = backtest.context
    # At 02:00 the long pays 2 * 100 * 0.0002 and the short earns half that, not the sums of -0.0620 and 0.0310
    # with 01:00's payments; the fills and placements before the start are not in the log.
    assert context.funding_log() == [(minute("02:00"), BTC, LONG, "-0.0400", 0),
                                     (minute("02:00"), BTC, SHORT, "0.0200", 0)]
    assert (context.fill_log(), context.order_counts()) == ([], ({}, {}))


def test_a_payment_of_nothing_is_not_one_and_a_tiny_one_is_plain_text(candle_files):
    candle_files.write(BTC, "2024-01-01 00:30", [100.0] * 100)
    write_funding(BTC, pa.table({"time": [AT_0100 + hour * 3600 for hour in (-1, 0, 1)],
                                 "rate": [0.0003, 0.0, 0.00000013]}), candle_files.root, unit="s")

    class Holds(Strategy):
        def __on_init__(self, params):
            self.context.place_order(BTC, LONG, BUY, "0.001", 100)

    recorder = Recorder()
    Backtest(recorder.attach(Holds), None, "2024-01-01 00:30", "2024-01-01 02:09", [(BTC, "0.0005", "0.0002", 10)],
             cash=0, margin=100, history_size=0, funding=True).launche()
    # 0.001 * 100 * 0.00000013 paid at 02:00, written out rather than as 1.300E-8, which the tables would not read;
    # 01:00's rate of 0 moved nothing.
    assert recorder.recording().funding_rows == ((minute("02:00"), BTC, LONG, "-0.00000001300", 1),)
    assert trades_table(recorder).column("funding_exact").to_pylist() == [Decimal("-0.000000013")]


def test_a_recording_taken_during_the_run_holds_the_events_so_far(busy_files):
    recorder, seen = Recorder(Timer.Hourly), []

    class Looks(Busy):
        def __on_order__(self, order):
            super().__on_order__(order)
            if order.id in ("d", "unpaid", "rests"):
                recording = recorder.recording()
                seen.append((order.id, order.status, len(recording.rows), recording.placed, recording.cancelled,
                             len(recording.funding_rows), len(recorder.fills)))

        def __on_margin__(self):
            if f"{self.context.time:%H:%M}" == "01:00":
                seen.append(("funding", recorder.recording().funding_rows[-1][2:]))

    run_busy(recorder.attach(lambda: Looks(keep_log=False)))
    # Each event is in the recording taken in the strategy's own hook for it. The liquidation's cancellation is
    # heard before its two fills.
    assert seen == [
        ("rests", OrderStatus.New, 3, {BTC: 3, HYPE: 1}, {}, 0, 3),
        ("rests", OrderStatus.Pending, 3, {BTC: 3, HYPE: 1}, {}, 0, 3),
        ("d", OrderStatus.New, 3, {BTC: 3, HYPE: 3}, {HYPE: 1}, 0, 3),
        ("d", OrderStatus.Complete, 4, {BTC: 3, HYPE: 3}, {HYPE: 1}, 0, 4),
        ("unpaid", OrderStatus.New, 4, {BTC: 3, HYPE: 4}, {HYPE: 1}, 0, 4),
        ("unpaid", OrderStatus.Cancel, 4, {BTC: 3, HYPE: 4}, {HYPE: 2}, 0, 4),
        ("funding", (LONG, "-0.0220", 5)),
        ("funding", (SHORT, "0.0110", 5)),
        ("rests", OrderStatus.Cancel, 5, {BTC: 3, HYPE: 6}, {HYPE: 3, BTC: 1}, 2, 5),
    ]
    assert recorder.recording().rows == tuple(recorder.context.fill_log())


def test_the_recorder_leaves_the_order_and_margin_hooks_to_the_strategy(busy_files):
    recorder = Recorder()
    strategy = recorder.listen(Busy(keep_log=False))
    assert "__on_order__" not in vars(strategy) and "__on_margin__" not in vars(strategy)
    run_busy(strategy)
    assert [row[:-7] for row in recorder.recording().rows] == [row[:-7] for row in strategy.read]
    assert recorder.placed == {BTC: 3, HYPE: 6} and recorder.cancelled == {HYPE: 3, BTC: 1}


def test_a_log_longer_than_one_copy_reads_whole_and_in_order(candle_files):
    candle_files.write(BTC, "2024-01-01 00:00", [100.0 + minute % 7 for minute in range(4200)])

    class EveryMinute(Strategy):
        def __init__(self):
            self.read = []

        def __on_init__(self, params):
            self.context.keep_fill_log()

        def __on_backtest_tick__(self):
            held = self.context.symbols[BTC].position.long.size.avail
            self.context.place_order(BTC, LONG, SELL if held else BUY, 1, 1 if held else 1000)

        def __on_order__(self, order):
            if order.status == OrderStatus.Complete:
                self.read.append(self.context.fill_row(order))

    strategy = EveryMinute()
    backtest = Backtest(lambda: strategy, None, "2024-01-01 00:00", "2024-01-03 21:59", [(BTC, "0.0005", "0.0002", 10)],
                        cash=0, margin=10**6, history_size=0)
    backtest.launche()
    log = backtest.context.fill_log
    assert len(strategy.read) == 4199 and log() == strategy.read
    assert log(4095) == strategy.read[4095:] and log(4198) == strategy.read[-1:]


REMARKS = ["é", "é", None, "b", "b", "bé", None, None, "é"]  # repeated, changed, absent, not ASCII


def test_rows_that_repeat_the_row_before_read_as_fill_row_read_them(candle_files):
    candle_files.write(BTC, "2024-01-01 00:00", [100.0 + minute % 3 for minute in range(len(REMARKS) + 1)])

    class Remarked(Strategy):
        def __init__(self):
            self.read = []
            self.placed = 0

        def __on_init__(self, params):
            self.context.keep_fill_log()

        def __on_backtest_tick__(self):
            if self.placed < len(REMARKS):
                self.context.place_order(BTC, LONG, BUY, 1, 1000, remark=REMARKS[self.placed])
                self.placed += 1

        def __on_order__(self, order):
            if order.status == OrderStatus.Complete:
                self.read.append(self.context.fill_row(order))

    strategy = Remarked()
    backtest = Backtest(lambda: strategy, None, "2024-01-01 00:00", f"2024-01-01 00:{len(REMARKS):02}",
                        [(BTC, "0.0005", "0.0002", 10)], cash=0, margin=10**6, history_size=0)
    backtest.launche()
    log = backtest.context.fill_log()
    assert log == strategy.read and [row[12] for row in log] == REMARKS
    assert [row[3] for row in log] == ["0.0505", "0.0510", "0.0500"] * 3  # the fee follows the next open
    assert [row[4] for row in log] == [str(held) for held in range(1, len(REMARKS) + 1)]


def test_reading_the_log_again_and_again_leaves_nothing_behind(busy_files):
    context = run_busy(Busy())
    members = (BTC, HYPE, LONG, SHORT, BUY, SELL)
    counts = [sys.getrefcount(member) for member in members]
    first = context.fill_log()
    blocks = sys.getallocatedblocks()
    for _ in range(100):
        assert context.fill_log() == first
    assert sys.getallocatedblocks() - blocks < 10
    del first
    assert [sys.getrefcount(member) for member in members] == counts
