import pytest

import zarn
from zarn import Backtest, Codes, Context, Strategy, Timer


def test_a_subclass_that_overrides_one_hook_runs_and_keeps_what_start_up_hands_it(candle_files):
    candle_files.write(Codes.BTC_SWAP, "2024-01-01 00:00", [100.0] * 3)
    made = []

    class TimerOnly(Strategy):
        def __init__(self):
            self.timers = []
            made.append(self)

        def __on_timer__(self, timer):
            self.timers.append(timer)

    params = {"any": "object"}
    backtest = Backtest(TimerOnly, params, "2024-01-01 00:00", "2024-01-01 00:02",
                        [(Codes.BTC_SWAP, 0, 0, 1)], history_size=0)
    backtest.launche()
    (strategy,) = made
    assert type(strategy.context) is Context and strategy.params is params
    assert strategy.backtest.offset == backtest.offset == 3
    assert strategy.timers == [Timer.Minutely, Timer.Hourly, Timer.Daily, Timer.Minutely, Timer.Minutely]


def test_star_import_gives_the_core_classes_and_the_toolkit():
    namespace = {}
    exec("from zarn import *", namespace)
    toolkit = ["Strategy", "Recorder", "Recording", "Sample", "Fill", "Summary", "Account", "Activity",
               "max_drawdown", "total_return", "plot_equity", "equity_table", "fills_table", "trades_table",
               "price_table", "Stats", "stats", "report", "write_candles", "Imported", "CandleDataError",
               "data_range", "DataRange", "check_data", "DataCheck", "launch", "write_funding", "FundingImported",
               "FundingRange", "sweep", "optimize", "Optimization", "walk_forward", "WalkForward", "save_recording",
               "load_recording"]
    assert zarn.__all__ == list(zarn.__core.__all__) + toolkit
    assert sorted(name for name in namespace if name != "__builtins__") == sorted(zarn.__all__)


def test_overrides_of_the_start_up_hooks_without_super_still_leave_the_helpers_what_they_need(candle_files):
    candle_files.write(Codes.BTC_SWAP, "2024-01-01 00:00", [100.0, 101.0, 102.0])
    made, shown = [], []

    class NoSuper(Strategy):
        def __init__(self):
            made.append(self)

        def __on_inject_context__(self, context):
            self.mine = "context"

        def __on_inject_backtest__(self, backtest):
            pass

        def __on_init__(self, params):
            self.mean = self.indicator(lambda close: close * 2)

        def __on_history_candle__(self, code, candles):
            self.rows = candles.num_rows

        def __on_timer__(self, timer):
            shown.append((self.candles(Codes.BTC_SWAP).column("open").to_pylist(), list(self.mean[-2:])))

    params = {"any": "object"}
    Backtest(NoSuper, params, "2024-01-01 00:00", "2024-01-01 00:02", [(Codes.BTC_SWAP, 0, 0, 1)],
             history_size=0).launche()
    (strategy,) = made
    assert (type(strategy.context), strategy.params, strategy.backtest.offset, strategy.rows) == (Context, params, 3, 3)
    assert shown == [([], []), ([], []), ([], []), ([100.0], [200.0]), ([100.0, 101.0], [200.0, 202.0])]


def test_an_override_that_calls_super_keeps_its_candles_once(candle_files):
    candle_files.write(Codes.BTC_SWAP, "2024-01-01 00:00", [100.0] * 2)
    loads = []

    class WithSuper(Strategy):
        def __on_init__(self, params):
            super().__on_init__(params)
            self.indicator(lambda close: loads.append(len(close)) or close)

        def __on_history_candle__(self, code, candles):
            super().__on_history_candle__(code, candles)

    Backtest(WithSuper, None, "2024-01-01 00:00", "2024-01-01 00:01", [(Codes.BTC_SWAP, 0, 0, 1)],
             history_size=0).launche()
    assert loads == [2]


def test_the_engine_calls_a_bar_close_hook_first_in_each_minute_and_nothing_for_none(candle_files,
                                                                                    recording_strategy):
    candle_files.write(Codes.BTC_SWAP, "2024-01-01 00:00", [100.0] * 2)
    calls = {}
    for hook in (None, "called"):
        strategy = recording_strategy()
        strategy._bar_close_hook = None if hook is None else staticmethod(lambda events=strategy.events: events.append(
            "bar"))
        Backtest(strategy, None, "2024-01-01 00:00", "2024-01-01 00:01", [(Codes.BTC_SWAP, 0, 0, 1)],
                 history_size=0).launche()
        calls[hook] = [event if event == "bar" else event[0] for event in strategy.events
                       if event == "bar" or event[0] in ("__on_backtest_tick__", "__on_timer__")]
    assert calls == {
        None: ["__on_backtest_tick__", "__on_timer__", "__on_timer__", "__on_timer__", "__on_backtest_tick__",
               "__on_timer__"],
        "called": ["__on_backtest_tick__", "bar", "__on_timer__", "__on_timer__", "__on_timer__",
                   "__on_backtest_tick__", "bar", "__on_timer__"],
    }


def test_a_bar_close_hook_that_fails_to_be_read_fails_the_construction_with_its_exception(recording_strategy):
    class Unreadable(Exception):
        pass

    def unreadable(self):
        raise Unreadable("no hook")

    strategy = type("Unreadable", (recording_strategy(),), {"_bar_close_hook": property(unreadable)})
    with pytest.raises(Unreadable, match="^no hook$"):
        Backtest(strategy, None, "2024-01-01 00:00", "2024-01-01 00:01", [(Codes.BTC_SWAP, 0, 0, 1)])
