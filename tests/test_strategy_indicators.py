"""`Strategy.indicator`: computed once per table, read up to the last finished candle only, with values that no
row at or after the current minute can change; the numpy indicators give TA-Lib's values."""

import sys

import numpy as np
import pyarrow as pa
import pytest

from test_strategy_candles import BEGIN, END, FIRST, HISTORY, ROWS, random_candles
from zarn import Backtest, Codes, Strategy, Timer
from zarn.data.files import CANDLE_SCHEMA
from zarn.strategy import indicators
from zarn.strategy.indicator import indicator_function

CODE = Codes.BTC_SWAP
# (function, columns, timeframe, parameters): one output and several, minutes and coarser bars, by name too.
DECLARED = [
    (indicators.sma, ("close",), "1min", {"timeperiod": 20}),
    (indicators.ema, ("open",), "5min", {"timeperiod": 10}),
    ("RSI", (), "1min", {"timeperiod": 14}),
    (indicators.bollinger, ("close",), "15min", {"timeperiod": 8, "nbdevup": 2, "nbdevdn": 1.5}),
    (indicators.atr, ("high", "low", "close"), "1h", {"timeperiod": 5}),
    (indicators.macd, ("close",), "1min", {}),
]
CUTS = [HISTORY, HISTORY + 61, HISTORY + 240, ROWS - 1]  # minutes whose future gets shuffled


def recorder(every=1):
    """A strategy class keeping, at every `every`-th minute of the run, copies of what each declared indicator
    and the candles of its timeframe show."""

    class Recording(Strategy):
        shown = {}

        def __on_init__(self, params):
            self.declared = [self.indicator(func, *columns, timeframe=timeframe, **parameters)
                             for func, columns, timeframe, parameters in DECLARED]

        def __on_timer__(self, timer):
            row = self.backtest.offset
            if timer != Timer.Minutely or ((row - HISTORY) % every and row not in CUTS):
                return
            for index, declared in enumerate(self.declared):
                values = declared[CODE]
                copies = tuple(np.array(v) for v in values) if isinstance(values, tuple) else (np.array(values),)
                self.shown[row, index] = (copies, self.candles(CODE, DECLARED[index][2]))

    return Recording


def launch(candle_files, table, strategy):
    candle_files.write(CODE, FIRST, [], table=table)
    Backtest(strategy, None, BEGIN, END, [(CODE, 0, 0, 10)], history_size=HISTORY).launche()
    return getattr(strategy, "shown", None)


def shuffled_from(table, cut, seed):
    """The table with the rows from `cut` on in a random order, every column but the time moved together."""
    order = np.concatenate([np.arange(cut), cut + np.random.default_rng(seed).permutation(table.num_rows - cut)])
    columns = [table.column("time")] + [table.column(name).take(pa.array(order)) for name in table.column_names[1:]]
    return pa.Table.from_arrays(columns, schema=CANDLE_SCHEMA)


def test_each_value_is_the_function_of_the_finished_candles_alone(candle_files):
    shown = launch(candle_files, random_candles(5), recorder(every=7))
    assert len(shown) == len({*range(HISTORY, ROWS, 7), *CUTS}) * len(DECLARED)
    for (row, index), (copies, candles) in shown.items():
        func, columns, _, parameters = DECLARED[index]
        alone = indicator_function(func)(*(candles.column(name).to_numpy() for name in columns or ("close",)),
                                         **parameters)
        alone = alone if isinstance(alone, tuple) else (alone,)
        assert len(copies) == len(alone)
        for seen, expected in zip(copies, alone):
            np.testing.assert_array_equal(seen, expected, err_msg=f"row {row}, indicator {index}")


def test_shuffling_the_rows_from_the_current_minute_on_changes_no_value_shown_then(candle_files):
    table = random_candles(6)
    original = launch(candle_files, table, recorder(every=ROWS))
    for seed, cut in enumerate(CUTS):
        shuffled = launch(candle_files, shuffled_from(table, cut, seed), recorder(every=ROWS))
        for index in range(len(DECLARED)):
            for seen, expected in zip(shuffled[cut, index][0], original[cut, index][0]):
                np.testing.assert_array_equal(seen, expected)
    # The shuffle does change what comes later: the current minute's close is among the shuffled rows.
    assert not np.array_equal(shuffled_from(table, CUTS[1], 1).column("close").to_numpy(),
                              table.column("close").to_numpy())


def test_values_are_read_only_views_and_the_only_instrument_is_indexed_directly(candle_files):
    checks = []

    class Reading(Strategy):
        def __on_init__(self, params):
            self.mean = self.indicator(indicators.sma, timeperiod=3)
            self.bands = self.indicator(indicators.bollinger, timeperiod=3)

        def __on_timer__(self, timer):
            if timer == Timer.Hourly:
                values = self.mean[CODE]
                upper, middle, lower = self.bands[CODE]
                checks.append((len(values) == self.backtest.offset, values.flags.writeable, self.mean[-1] == values[-1],
                               self.bands[-1] == (upper[-1], middle[-1], lower[-1]), values is self.mean[CODE]))
                with pytest.raises(ValueError, match="read-only"):
                    values[-1] = 0.0
                with pytest.raises(IndexError) as raised:
                    self.mean[-1 - self.backtest.offset]
                checks.append(str(raised.value))

    launch(candle_files, random_candles(7), Reading)
    assert checks[:2] == [(True, False, True, True, True),
                          f"index -{HISTORY + 1} is out of range for the {HISTORY} finished values of indicator sma"]
    assert set(checks[::2]) == {(True, False, True, True, True)} and len(checks) == 12


@pytest.mark.parametrize("name, func, inputs, parameters", [
    ("SMA", indicators.sma, 1, {"timeperiod": 20}),
    ("EMA", indicators.ema, 1, {"timeperiod": 20}),
    ("RSI", indicators.rsi, 1, {"timeperiod": 14}),
    ("BBANDS", indicators.bollinger, 1, {"timeperiod": 20, "nbdevup": 2.5, "nbdevdn": 1.5}),
    ("ATR", indicators.atr, 3, {"timeperiod": 14}),
    ("MACD", indicators.macd, 1, {"fastperiod": 12, "slowperiod": 26, "signalperiod": 9}),
    ("MACD", indicators.macd, 1, {"fastperiod": 5, "slowperiod": 3, "signalperiod": 4}),
])
def test_the_numpy_indicators_give_ta_libs_values(name, func, inputs, parameters):
    talib = pytest.importorskip("talib")
    table = random_candles(8, rows=2000)
    columns = [table.column(column).to_numpy() for column in (("high", "low", "close") if inputs == 3 else ("close",))]
    ours, theirs = func(*columns, **parameters), getattr(talib, name)(*columns, **parameters)
    for mine, expected in zip(*((ours, theirs) if isinstance(ours, tuple) else ((ours,), (theirs,)))):
        np.testing.assert_allclose(mine, expected, rtol=1e-10, atol=1e-10)
        assert np.isnan(mine).sum() == np.isnan(expected).sum()


def test_without_ta_lib_its_names_give_the_numpy_indicators_and_others_name_the_extra(monkeypatch):
    monkeypatch.setitem(sys.modules, "talib", None)
    assert [indicator_function(name) for name in ("SMA", "ema", "BBANDS")] == [
        indicators.sma, indicators.ema, indicators.bollinger]
    with pytest.raises(ImportError) as raised:
        indicator_function("KAMA")
    assert str(raised.value) == ("the indicator 'KAMA' needs TA-Lib: pip install 'zarn[indicators]' (without it: "
                                 "SMA, EMA, RSI, BBANDS, ATR, MACD)")


@pytest.mark.parametrize("declare, error, message", [
    (lambda s: s.indicator(indicators.sma, "clse"), ValueError,
     "unknown candle column 'clse': an indicator reads open, high, low, close, volume"),
    (lambda s: s.indicator(lambda close: close[1:]), ValueError,
     "indicator <lambda> gave 1900 values for the 1901 candles of BTC_SWAP: an indicator gives one value per candle"),
    (lambda s: s.indicator(indicators.sma, timeperiod=0), ValueError,
     "timeperiod must be a whole number of at least 1, not 0"),
    (lambda s: s.indicator(42), TypeError, "an indicator is a function or the name of a TA-Lib function, not int"),
    (lambda s: s.indicator(indicators.sma, timeframe="2min"), ValueError,
     "unknown timeframe '2min': one of 1min, 5min, 15min, 1h, 4h, 1d"),
])
def test_declaration_mistakes_raise(candle_files, declare, error, message):
    class Mistaken(Strategy):
        def __on_init__(self, params):
            declare(self)

    with pytest.raises(error) as raised:
        launch(candle_files, random_candles(9), Mistaken)
    assert str(raised.value) == message


def test_an_unknown_ta_lib_name_is_refused():
    pytest.importorskip("talib")
    with pytest.raises(ValueError, match="^TA-Lib has no indicator 'NOPE'$"):
        indicator_function("NOPE")


def test_reading_another_instrument_or_one_of_several_without_choosing_raises(candle_files):
    candle_files.write(Codes.ETH_SWAP, FIRST, [], table=random_candles(10))
    failures = []

    class TwoInstruments(Strategy):
        def __on_init__(self, params):
            self.mean = self.indicator(indicators.sma, timeperiod=3)

        def __on_timer__(self, timer):
            for read in (lambda: self.mean[-1], lambda: self.mean[Codes.HYPE]):
                with pytest.raises((TypeError, ValueError)) as raised:
                    read()
                failures.append(str(raised.value))
            raise StopIteration

    candle_files.write(CODE, FIRST, [], table=random_candles(11))
    with pytest.raises(StopIteration):
        Backtest(TwoInstruments, None, BEGIN, END, [(CODE, 0, 0, 10), (Codes.ETH_SWAP, 0, 0, 10)],
                 history_size=HISTORY).launche()
    assert failures == [
        "indicator sma has values for 2 instruments: pick one first, as in indicator[Codes.BTC_SWAP][-1]",
        "HYPE is not an instrument of this backtest"]
