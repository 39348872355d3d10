"""`Strategy.candles` and `Strategy.on_bar`: only finished candles, for every timeframe, equal to what pandas makes of
the same rows; bars aligned to +08:00; each bar-close callback once per bar, in order, before the minute's timers."""

import numpy as np
import pandas as pd
import pyarrow as pa
import pytest

from conftest import SHANGHAI, minute_nanos
from zarn import Backtest, Codes, Strategy, Timer
from zarn.data.files import CANDLE_SCHEMA
from zarn.strategy.timeframes import PERIODS, build_bars

# From 21:37 two days before: the first bar of every period starts before the table does; the run crosses 4-hour
# and day boundaries at +08:00 and ends inside an hour.
FIRST, HISTORY, BEGIN, END = "2023-12-30 21:37", 1583, "2024-01-01 00:00", "2024-01-01 05:17"
ROWS = HISTORY + 5 * 60 + 17 + 1
TIMEFRAMES = list(PERIODS)
PANDAS_RULES = {"1min": "1min", "5min": "5min", "15min": "15min", "1h": "1h", "4h": "4h", "1d": "1D"}


def random_candles(seed, rows=ROWS, first=FIRST):
    """Candles whose high, low and close differ from their open, so a leak of the current minute shows."""
    generator = np.random.default_rng(seed)
    opens = 100 + np.cumsum(generator.normal(0, 1, rows))
    closes = opens + generator.normal(0, 1, rows)
    return pa.table({
        "time": pa.array(minute_nanos(first, rows), pa.timestamp("ns", tz=SHANGHAI)),
        "open": opens, "high": np.maximum(opens, closes) + generator.random(rows),
        "low": np.minimum(opens, closes) - generator.random(rows), "close": closes,
        "volume": generator.random(rows) * 10, "finish": generator.random(rows) < 0.9,
    }).cast(CANDLE_SCHEMA)


def pandas_bars(table, timeframe):
    """The bars pandas makes of the table's rows, with the end of each bar's period."""
    frame = table.to_pandas().set_index("time")
    bars = frame.resample(PANDAS_RULES[timeframe]).agg(
        {"open": "first", "high": "max", "low": "min", "close": "last", "volume": "sum", "finish": "all"})
    return bars, bars.index + pd.Timedelta(minutes=PERIODS[timeframe])


@pytest.fixture
def two_swaps(candle_files):
    tables = {Codes.BTC_SWAP: random_candles(1), Codes.ETH_SWAP: random_candles(2)}
    for code, table in tables.items():
        candle_files.write(code, FIRST, [], table=table)
    return tables


def run(strategy, **keywords):
    backtest = Backtest(strategy, None, BEGIN, END, [(Codes.BTC_SWAP, 0, 0, 10), (Codes.ETH_SWAP, 0, 0, 10)],
                        history_size=HISTORY, **keywords)
    backtest.launche()
    return backtest


class Watching(Strategy):
    """Keeps what `candles` shows of both instruments in every timeframe at every point it can be read."""

    def __init__(self):
        self.seen = []  # (row, code, timeframe, batch)

    def look(self):
        for code in (Codes.BTC_SWAP, Codes.ETH_SWAP):
            for timeframe in TIMEFRAMES:
                self.seen.append((self.backtest.offset, code, timeframe, self.candles(code, timeframe)))

    def __on_history_candle__(self, code, candles):
        if code == Codes.ETH_SWAP:
            self.look()

    def __on_timer__(self, timer):
        if timer == Timer.Minutely:
            self.look()

    def __on_stop__(self):
        self.look()


def test_candles_at_every_minute_are_the_finished_rows_and_bars_before_it(two_swaps):
    made = []

    class Watch(Watching):
        def __init__(self):
            super().__init__()
            made.append(self)

    run(Watch)
    (strategy,) = made
    rows = [row for row, code, timeframe, _ in strategy.seen if code == Codes.BTC_SWAP and timeframe == "1min"]
    assert rows == [HISTORY, *range(HISTORY, ROWS + 1)]  # the history hook, every minute, the stop
    times = two_swaps[Codes.BTC_SWAP].column("time").cast(pa.int64()).to_pylist() + [None]
    for code, table in two_swaps.items():
        expected = {}
        for timeframe in TIMEFRAMES:
            bars, ends = pandas_bars(table, timeframe)
            expected[timeframe] = (pa.RecordBatch.from_pandas(bars.reset_index(), schema=CANDLE_SCHEMA), ends)
        for row, seen_code, timeframe, batch in strategy.seen:
            if seen_code != code:
                continue
            now = pd.Timestamp(times[row] if row < ROWS else times[row - 1] + 60 * 10**9, tz=SHANGHAI)
            bars, ends = expected[timeframe]
            finished = int((ends <= now).sum())  # for minutes: the rows before the current one
            assert batch.equals(bars.slice(0, finished)), (row, timeframe)


def test_bars_equal_pandas_resample_aligned_at_08_00():
    table = random_candles(3, rows=3000)
    minutes = table.combine_chunks().to_batches()[0]
    for timeframe in TIMEFRAMES[1:]:
        bars = build_bars(minutes, PERIODS[timeframe])
        expected, _ = pandas_bars(table, timeframe)
        pd.testing.assert_frame_equal(bars.batch.to_pandas().set_index("time"), expected, check_freq=False,
                                      check_names=False)
    labels = build_bars(minutes, PERIODS["4h"]).batch.column("time").to_pylist()
    assert [f"{label:%H:%M %z}" for label in labels[:3]] == ["20:00 +0800", "00:00 +0800", "04:00 +0800"]


def test_before_any_bar_finishes_the_batch_is_empty_with_the_candle_columns(candle_files):
    table = random_candles(4, rows=30, first="2024-01-01 00:00")
    candle_files.write(Codes.BTC_SWAP, "2024-01-01 00:00", [], table=table)
    shown = []

    class First(Strategy):
        def __on_timer__(self, timer):
            if not shown:
                shown.extend(self.candles(Codes.BTC_SWAP, timeframe) for timeframe in ("1min", "1h"))

    Backtest(First, None, "2024-01-01 00:00", "2024-01-01 00:29", [(Codes.BTC_SWAP, 0, 0, 10)],
             history_size=0).launche()
    assert [batch.num_rows for batch in shown] == [0, 0]
    assert all(batch.schema.equals(table.schema) for batch in shown)


def test_candles_share_the_loaded_buffers_and_repeat_within_a_minute(two_swaps):
    checks = []

    class Twice(Strategy):
        def __on_history_candle__(self, code, candles):
            self.loaded = candles

        def __on_timer__(self, timer):
            first, again = self.candles(Codes.ETH_SWAP), self.candles(Codes.ETH_SWAP)
            hourly = self.candles(Codes.ETH_SWAP, "1h")
            address = first.column("close").buffers()[1].address
            checks.append((first is again, address == self.loaded.column("close").buffers()[1].address,
                           hourly is self.candles(Codes.ETH_SWAP, "1h")))

    run(Twice)
    assert set(checks) == {(True, True, True)}


@pytest.mark.parametrize("hook, call, error, message", [
    ("__on_timer__", lambda s: s.candles(Codes.BTC_SWAP, "2h"), ValueError,
     "unknown timeframe '2h': one of 1min, 5min, 15min, 1h, 4h, 1d"),
    ("__on_timer__", lambda s: s.candles(Codes.HYPE), ValueError, "HYPE is not an instrument of this backtest"),
    ("__on_timer__", lambda s: s.candles("BTC_SWAP"), TypeError,
     "candles of 'BTC_SWAP': a Codes member is needed, such as Codes.BTC_SWAP"),
    ("__on_init__", lambda s: s.on_bar("1h", None), TypeError,
     "on_bar needs a callable callback(code, bar), not NoneType"),
    ("__on_init__", lambda s: s.on_bar("1w", print), ValueError,
     "unknown timeframe '1w': one of 1min, 5min, 15min, 1h, 4h, 1d"),
])
def test_mistakes_raise_at_the_call(two_swaps, hook, call, error, message):
    mistaken = type("Mistaken", (Strategy,), {hook: lambda self, argument: call(self)})
    with pytest.raises(error) as raised:
        run(mistaken)
    assert str(raised.value) == message


def test_candles_before_they_load_and_bar_callbacks_after_init_are_refused(two_swaps):
    class Early(Strategy):
        def __on_init__(self, params):
            self.candles(Codes.BTC_SWAP)

    with pytest.raises(RuntimeError) as raised:
        run(Early)
    assert str(raised.value) == ("the candles of BTC_SWAP are not loaded yet: they load when launche() starts, "
                                 "before __on_history_candle__")

    class Late(Strategy):
        def __on_init__(self, params):
            self.on_bar("5min", print)

        def __on_history_candle__(self, code, candles):
            self.on_bar("1h", print)

    class LateAlone(Strategy):
        def __on_history_candle__(self, code, candles):
            self.on_bar("1h", print)

    for late in (Late, LateAlone):
        with pytest.raises(RuntimeError) as raised:
            run(late)
        assert str(raised.value) == ("on_bar is declared in __on_init__: the engine takes the bar-close callbacks "
                                     "when __on_init__ returns")


def test_each_bar_close_callback_fires_once_per_bar_in_order_before_the_timers(two_swaps):
    events = []

    class Bars(Strategy):
        def __on_init__(self, params):
            for timeframe in ("1h", "5min", "15min"):
                self.on_bar(timeframe, lambda code, bar, timeframe=timeframe: events.append(
                    (self.backtest.offset, timeframe, code, bar)))

        def __on_timer__(self, timer):
            events.append((self.backtest.offset, timer))

    run(Bars)
    begin = pd.Timestamp(BEGIN, tz=SHANGHAI)
    end = pd.Timestamp(END, tz=SHANGHAI)
    for timeframe in ("5min", "15min", "1h"):
        for code, table in two_swaps.items():
            bars, ends = pandas_bars(table, timeframe)
            fired = [bar for _, frame, fired_code, bar in (e for e in events if len(e) == 4)
                     if frame == timeframe and fired_code == code]
            expected = bars[(ends >= begin) & (ends <= end)]
            assert all(bar.num_rows == 1 for bar in fired)
            pd.testing.assert_frame_equal(pa.concat_batches(fired).to_pandas().set_index("time"), expected,
                                          check_freq=False, check_names=False)
    # 01:00: the three bars of each instrument, shortest first, then the timers of the hour.
    at_one = [event[1:3] for event in events if event[0] == HISTORY + 60]
    assert at_one == [("5min", Codes.BTC_SWAP), ("5min", Codes.ETH_SWAP), ("15min", Codes.BTC_SWAP),
                      ("15min", Codes.ETH_SWAP), ("1h", Codes.BTC_SWAP), ("1h", Codes.ETH_SWAP),
                      (Timer.Minutely,), (Timer.Hourly,)]


def test_bar_close_callbacks_of_a_run_without_instruments_are_never_called(candle_files):
    called = []

    class Hourly(Strategy):
        def __on_init__(self, params):
            self.on_bar("1h", lambda code, bar: called.append(code))

    backtest = Backtest(Hourly, None, BEGIN, "2024-01-01 02:00", [], history_size=HISTORY)
    backtest.launche()
    assert (backtest.offset, called) == (HISTORY + 121, [])


def test_an_exception_of_a_bar_close_callback_ends_the_run_unchanged(two_swaps):
    class Broken(Exception):
        pass

    def fail(code, bar):
        raise Broken(f"{code} {bar.num_rows}")

    class Failing(Strategy):
        def __on_init__(self, params):
            self.on_bar("5min", fail)

    with pytest.raises(Broken, match="^BTC_SWAP 1$"):
        run(Failing)


def test_a_second_launch_shows_the_candles_of_its_own_load(two_swaps):
    seen = []

    class Twice(Strategy):
        def __on_init__(self, params):
            self.mean = self.indicator(lambda close: close, "close", timeframe="1h")

        def __on_timer__(self, timer):
            if self.context.time == self.backtest.begin and timer == Timer.Minutely:
                minutes, hours = self.candles(Codes.BTC_SWAP), self.candles(Codes.BTC_SWAP, "1h")
                seen.append((self.backtest.offset, minutes.num_rows, minutes["time"][-1].as_py(),
                             hours["time"][-1].as_py(), len(self.mean[Codes.BTC_SWAP])))

    backtest = Backtest(Twice, None, BEGIN, END, [(Codes.BTC_SWAP, 0, 0, 10), (Codes.ETH_SWAP, 0, 0, 10)],
                        history_size=100)
    backtest.launche()
    backtest.launche()  # the history start moves back by the minutes the first run stepped
    last_minute, last_hour = pd.Timestamp("2023-12-31 23:59", tz=SHANGHAI), pd.Timestamp("2023-12-31 23:00",
                                                                                          tz=SHANGHAI)
    assert seen == [(100, 100, last_minute, last_hour, 2), (418, 418, last_minute, last_hour, 7)]
