import datetime
from decimal import Decimal

import pytest

from zarn.__core import Backtest, Codes, Timer

BTC, HYPE = Codes.BTC_SWAP, Codes.HYPE
CST = datetime.timezone(datetime.timedelta(hours=8))


def at(text):
    return datetime.datetime.strptime(text, "%Y-%m-%d %H:%M").replace(tzinfo=CST)


def launch(recording_strategy, codes=(BTC,), *, begin="2024-01-01 00:00", end="2024-01-01 00:02", history_size=0,
           **hooks):
    strategy = recording_strategy(**hooks)
    backtest = Backtest(strategy, None, begin, end, [(code, 0, 0, 1) for code in codes], history_size=history_size)
    (instance,) = strategy.instances
    try:
        result = backtest.launche()
    except Exception as error:  # noqa: BLE001 - the tests look at what was raised
        return instance, backtest, error
    assert result is None
    return instance, backtest, None


def calls(instance, name):
    return [args for hook, args in type(instance).events if hook == name]


def timer_calls(instance):
    return [timer for (timer,) in calls(instance, "__on_timer__")]


def run_hooks(instance):
    """The hooks of the run itself, after loading: tick, timer and stop."""
    return [name for name, _ in type(instance).events if name in ("__on_backtest_tick__", "__on_timer__",
                                                                 "__on_stop__")]


# ---- the clock ----

@pytest.mark.parametrize("end, steps, timers", [
    ("2024-01-01 00:01", 2, [Timer.Minutely, Timer.Hourly, Timer.Daily, Timer.Minutely]),
    ("2024-01-01 00:59", 60, [Timer.Minutely, Timer.Hourly, Timer.Daily] + [Timer.Minutely] * 59),
    ("2024-01-01 01:00", 61, [Timer.Minutely, Timer.Hourly, Timer.Daily] + [Timer.Minutely] * 59
     + [Timer.Minutely, Timer.Hourly]),
])
def test_every_minute_from_begin_through_end_is_one_step(candle_files, recording_strategy, end, steps, timers):
    candle_files.write(BTC, "2024-01-01 00:00", [1.0] * 61)
    instance, backtest, error = launch(recording_strategy, end=end)
    assert error is None
    assert len(calls(instance, "__on_backtest_tick__")) == steps and timer_calls(instance) == timers
    assert run_hooks(instance)[-1] == "__on_stop__" and len(calls(instance, "__on_stop__")) == 1
    assert backtest.offset == steps and instance.context.time == at(end)


def test_each_step_ticks_then_calls_its_timers_in_order(candle_files, recording_strategy):
    candle_files.write(BTC, "2024-01-01 00:00", [1.0] * 2)
    instance, _, _ = launch(recording_strategy, end="2024-01-01 00:01")
    assert run_hooks(instance) == ["__on_backtest_tick__", "__on_timer__", "__on_timer__", "__on_timer__",
                                   "__on_backtest_tick__", "__on_timer__", "__on_stop__"]


def test_daily_fires_at_midnight_at_plus_eight_hours(candle_files, recording_strategy):
    # 2024-01-01 16:00 UTC is 2024-01-02 00:00 at +08:00.
    candle_files.write(BTC, "2024-01-01 23:58", [1.0] * 4)
    seen = []
    instance, _, _ = launch(recording_strategy, begin="2024-01-01 23:58", end="2024-01-02 00:01",
                            __on_timer__=lambda self, timer: seen.append((self.context.time, timer)))
    assert [(time, timer) for time, timer in seen if timer != Timer.Minutely] == [
        (at("2024-01-02 00:00"), Timer.Hourly), (at("2024-01-02 00:00"), Timer.Daily)]
    assert seen[0][0].utcoffset() == datetime.timedelta(hours=8)


def test_history_rows_put_the_first_step_at_begin(candle_files, recording_strategy):
    candle_files.write(BTC, "2023-12-31 23:57", [7, 8, 9, 10, 11, 12])
    seen = []

    def look(self):
        seen.append((self.context.time, self.context.symbols[BTC].last_price, self.backtest.offset))

    instance, backtest, error = launch(recording_strategy, history_size=3, __on_backtest_tick__=look)
    assert error is None
    assert seen == [(at("2024-01-01 00:00"), Decimal(10), 3), (at("2024-01-01 00:01"), Decimal(11), 4),
                    (at("2024-01-01 00:02"), Decimal(12), 5)]
    assert backtest.offset == 6


@pytest.mark.parametrize("open_price, last_price", [
    (0.1 + 0.2, "0.3"), (43567.8, "43567.8"), (42.0, "42"), (0.1, "0.1"), (1e-12, "0.000000000001"),
    (123456789.12345679, "123456789.1234568"), (-5.5, "-5.5"), (0.0, "0"),
])
def test_opening_prices_become_decimals_of_at_most_sixteen_digits(candle_files, recording_strategy, open_price,
                                                                   last_price):
    candle_files.write(BTC, "2024-01-01 00:00", [open_price] * 3)
    seen = []
    launch(recording_strategy, __on_backtest_tick__=lambda self: seen.append(self.context.symbols[BTC].last_price))
    assert [format(price, "f") for price in seen] == [last_price] * 3


def test_the_default_history_size_keeps_five_thousand_rows_before_begin(candle_files, recording_strategy):
    candle_files.write(BTC, "2023-12-28 12:40", [float(i) for i in range(5060)])
    seen = []
    instance, backtest, error = launch(recording_strategy, end="2024-01-01 00:59", history_size=5000,
                                       __on_backtest_tick__=lambda self: seen.append(
                                           self.context.symbols[BTC].last_price))
    assert error is None and seen[0] == 5000 and seen[-1] == 5059
    assert backtest.offset == 5060 and instance.context.time == at("2024-01-01 00:59")


def test_a_run_without_instruments_still_steps_the_clock(candle_files, recording_strategy):
    strategy = recording_strategy()
    backtest = Backtest(strategy, None, "2024-01-01 00:00", "2024-01-01 00:04", [], cash=1)
    backtest.launche()
    (instance,) = strategy.instances
    assert len(calls(instance, "__on_backtest_tick__")) == 5 and backtest.offset == 5005


# ---- failures ----

@pytest.mark.parametrize("bad, text", [
    (float("nan"), "NaN"), (float("inf"), "inf"), (float("-inf"), "-inf"),
    (1e30, "1000000000000000000000000000000"), (-2e29, "-200000000000000000000000000000"),
    (-1.2345e40, "-12345000000000000000000000000000000000000"),
])
def test_an_opening_price_that_is_no_decimal_ends_the_run_at_its_step(candle_files, recording_strategy, bad, text):
    candle_files.write(HYPE, "2024-01-01 00:00", [1.0, 2.0, 3.0])
    candle_files.write(BTC, "2024-01-01 00:00", [1.0, bad, 3.0])
    candle_files.write(Codes.PURR, "2024-01-01 00:00", [5.0, 6.0, 7.0])
    instance, backtest, error = launch(recording_strategy, (HYPE, BTC, Codes.PURR))
    assert type(error) is RuntimeError and str(error) == f"开盘价转换失败. 交易对: BTC_SWAP, 开盘价: {text}"
    symbols = instance.context.symbols
    # The instrument before the failing one has the new price, the one after keeps the previous step's.
    assert (symbols[HYPE].last_price, symbols[BTC].last_price, symbols[Codes.PURR].last_price) == (2, 1, 5)
    assert len(calls(instance, "__on_backtest_tick__")) == 1 and calls(instance, "__on_stop__") == []
    assert backtest.offset == 1 and instance.context.time == at("2024-01-01 00:01")


def test_a_tick_hook_raising_at_the_third_step_ends_the_run_there(candle_files, recording_strategy):
    class StrategyFault(Exception):
        pass

    candle_files.write(BTC, "2024-01-01 00:00", [1.0] * 10)

    def tick(self):
        if len(calls(self, "__on_backtest_tick__")) == 3:
            raise StrategyFault("third step")

    instance, backtest, error = launch(recording_strategy, end="2024-01-01 00:09", history_size=0,
                                       __on_backtest_tick__=tick)
    assert type(error) is StrategyFault and str(error) == "third step" and error.__traceback__ is not None
    assert backtest.offset == 2 and len(timer_calls(instance)) == 3 + 1
    assert calls(instance, "__on_stop__") == []


@pytest.mark.parametrize("hook", ["__on_timer__", "__on_stop__"])
def test_a_raising_timer_or_stop_hook_ends_the_run_with_its_exception(candle_files, recording_strategy, hook):
    candle_files.write(BTC, "2024-01-01 00:00", [1.0] * 3)

    def fail(self, *args):
        raise LookupError(hook)

    instance, backtest, error = launch(recording_strategy, **{hook: fail})
    assert type(error) is LookupError and str(error) == hook
    assert backtest.offset == (0 if hook == "__on_timer__" else 3)


def test_a_timer_hook_without_its_parameter_fails_at_its_first_call(candle_files):
    candle_files.write(BTC, "2024-01-01 00:00", [1.0] * 3)

    class Strategy:
        def __getattr__(self, name):
            return lambda *args: None

        def __on_timer__(self):
            pass

    backtest = Backtest(Strategy, None, "2024-01-01 00:00", "2024-01-01 00:02", [(BTC, 0, 0, 1)], history_size=0)
    with pytest.raises(TypeError, match=r"takes 1 positional argument but 2 were given"):
        backtest.launche()
    assert backtest.offset == 0


def test_the_candle_hook_is_never_called_and_hook_results_are_ignored(candle_files, recording_strategy):
    candle_files.write(BTC, "2024-01-01 00:00", [1.0] * 3)

    def never(self, *args):
        raise AssertionError("never called")

    instance, _, error = launch(recording_strategy, __on_candle__=never, __on_backtest_tick__=lambda self: False,
                                __on_timer__=lambda self, timer: "ignored")
    assert error is None and len(calls(instance, "__on_stop__")) == 1


def test_a_second_launch_starts_at_begin_again_with_more_history(candle_files, recording_strategy):
    candle_files.write(BTC, "2023-12-31 23:57", [float(i) for i in range(6)])
    seen = []
    strategy = recording_strategy(__on_backtest_tick__=lambda self: seen.append(
        (self.context.time, self.context.symbols[BTC].last_price)))
    backtest = Backtest(strategy, None, "2024-01-01 00:00", "2024-01-01 00:02", [(BTC, 0, 0, 1)], history_size=0)
    backtest.launche()
    backtest.launche()
    (instance,) = strategy.instances
    assert [batch.num_rows for _, batch in calls(instance, "__on_history_candle__")] == [3, 6]
    assert seen == [(at("2024-01-01 00:00"), 3), (at("2024-01-01 00:01"), 4), (at("2024-01-01 00:02"), 5)] * 2
    assert backtest.offset == 6


def test_a_second_launch_needs_the_earlier_rows_too(candle_files, recording_strategy):
    candle_files.write(BTC, "2024-01-01 00:00", [1.0] * 3)
    strategy = recording_strategy()
    backtest = Backtest(strategy, None, "2024-01-01 00:00", "2024-01-01 00:02", [(BTC, 0, 0, 1)], history_size=0)
    backtest.launche()
    with pytest.raises(RuntimeError, match=r"^数据不完整. 交易对: BTC_SWAP$"):
        backtest.launche()
    assert backtest.offset == 3


class Recorder:
    """A callable object: what an instance attribute hook may be."""

    def __init__(self, seen):
        self.seen = seen

    def __call__(self, *args):
        self.seen.append(("object", args))


def hooks_of_every_kind(seen):
    """A strategy whose tick, timer and history candle hooks are each a different kind of callable."""

    class Strategy:
        def __init__(self):
            self.__on_history_candle__ = Recorder(seen)

        def __getattr__(self, name):
            return lambda *args: None

        def __on_backtest_tick__(self):
            seen.append(("method", (type(self).__name__,)))

        @classmethod
        def __on_timer__(cls, timer):
            seen.append(("classmethod", (cls.__name__, timer)))

        @staticmethod
        def __on_stop__(*args):
            seen.append(("staticmethod", args))

    return Strategy


def test_hooks_of_every_kind_of_callable_get_their_arguments_and_no_more(candle_files):
    candle_files.write(BTC, "2024-01-01 00:00", [1.0] * 3)
    seen = []
    backtest = Backtest(hooks_of_every_kind(seen), None, "2024-01-01 00:01", "2024-01-01 00:02", [(BTC, 0, 0, 1)],
                        history_size=1)
    backtest.launche()
    (history,) = [args for kind, args in seen if kind == "object"]
    assert len(history) == 2 and history[0] == BTC and history[1].num_columns == 7
    assert [entry for entry in seen if entry[0] != "object"] == [
        ("method", ("Strategy",)), ("classmethod", ("Strategy", Timer.Minutely)),
        ("method", ("Strategy",)), ("classmethod", ("Strategy", Timer.Minutely)), ("staticmethod", ())]
