import pytest

from zarn import Backtest, Codes, Direction, OrderStatus, Recorder, Side, Strategy, Timer

BTC = Codes.BTC_SWAP


def run(strategy, recorder, end="2024-01-01 00:03"):
    Backtest(recorder.attach(strategy), None, "2024-01-01 00:00", end, [(BTC, "0.0005", "0.0002", 10)],
             history_size=0).launche()
    return recorder


@pytest.fixture
def btc_candles(candle_files):
    candle_files.write(BTC, "2024-01-01 00:00", [100.0] * 90)


@pytest.mark.parametrize("every, end, times", [
    # The start-up sample and the Hourly one are both at 00:00; the run stops at 00:03, after the last sample.
    (Timer.Hourly, "2024-01-01 00:03", ["00:00", "00:00", "00:03"]),
    (Timer.Hourly, "2024-01-01 01:00", ["00:00", "00:00", "01:00"]),
    (Timer.Daily, "2024-01-01 00:02", ["00:00", "00:00", "00:02"]),
    (Timer.Minutely, "2024-01-01 00:02", ["00:00", "00:00", "00:01", "00:02"]),
])
def test_samples_are_taken_at_the_chosen_timer_and_at_the_stop(btc_candles, every, end, times):
    recorder = run(Strategy, Recorder(every), end)
    assert [f"{sample.time:%H:%M}" for sample in recorder.samples] == times


def test_the_recorder_sees_each_event_before_the_strategy_does(btc_candles):
    seen = []
    recorder = Recorder()

    class CancelsAtOnce(Strategy):
        def __on_init__(self, params):
            self.context.place_order(BTC, Direction.Long, Side.Buy, 1, 50)

        def __on_order__(self, order):
            seen.append((order.status, dict(recorder.placed), dict(recorder.cancelled)))
            if order.status == OrderStatus.New:
                self.context.cancel_order(BTC, order.id)

    run(CancelsAtOnce, recorder)
    # The cancel happens inside the strategy's hook for the placement, so the recorder counted the placement first.
    assert seen == [(OrderStatus.New, {BTC: 1}, {}), (OrderStatus.Cancel, {BTC: 1}, {BTC: 1})]
    assert recorder.fills == []


def test_hooks_overridden_without_super_are_still_recorded(btc_candles):
    class NoSuper(Strategy):
        def __on_inject_context__(self, context):
            self.ctx = context

        def __on_init__(self, params):
            self.ctx.place_order(BTC, Direction.Long, Side.Buy, 1, 100)

        def __on_timer__(self, timer):
            self.timers = getattr(self, "timers", 0) + 1

        def __on_order__(self, order):
            pass

    recorder = run(NoSuper, Recorder())
    assert len(recorder.samples) == 5 and len(recorder.fills) == 1 and recorder.placed == {BTC: 1}
    assert recorder.strategy.timers == 6  # the strategy's own hook ran too: four Minutely, one Hourly, one Daily


def test_any_strategy_class_can_be_recorded(btc_candles, recording_strategy):
    strategy = recording_strategy(__on_init__=lambda self, params: self.context.place_order(
        BTC, Direction.Long, Side.Buy, 1, 100))
    recorder = run(strategy, Recorder())
    assert [fill.price for fill in recorder.fills] == [100] and len(recorder.samples) == 5
    assert [name for name, _ in strategy.events].count("__on_order__") == 2  # placed, then filled


def test_attach_makes_the_strategy_only_when_the_backtest_calls_it():
    made = []
    recorder = Recorder()
    factory = recorder.attach(lambda: made.append(Strategy()) or made[-1])
    assert made == [] and recorder.strategy is None
    assert factory() is made[0] is recorder.strategy
