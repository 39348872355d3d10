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
                   "FundingRange", "sweep"]
    assert zarn.__all__ == list(zarn.__core.__all__) + toolkit
    assert sorted(name for name in namespace if name != "__builtins__") == sorted(zarn.__all__)
