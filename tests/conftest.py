import os

# Every account refresh in the suite is checked against a full recompute; zarn reads this on its first refresh.
os.environ.setdefault("ZARN_CHECK_REFRESH", "1")

import pytest

import zarn.__core as core_module
from zarn.__core import Codes

HOOKS = (
    "__on_inject_context__", "__on_inject_backtest__", "__on_init__", "__on_stop__", "__on_history_candle__",
    "__on_candle__", "__on_backtest_tick__", "__on_timer__", "__on_position__", "__on_order__", "__on_cash__",
    "__on_margin__",
)

# One spot pair and one swap (leverage 10); taker first, then maker.
SYMBOLS = [(Codes.HYPE, "0.0004", "0.0001", 1), (Codes.BTC_SWAP, "0.0005", "0.0002", 10)]


@pytest.fixture(scope="session")
def core():
    return core_module


def make_recording_strategy(omit=(), **bodies):
    """A strategy class whose hooks append (hook name, arguments) to the class list `events`.

    The injection hooks keep their argument as `context` and `backtest` on the instance. `bodies` maps hook names to
    functions run after the recording, with the instance first; their result is the hook's result. Hooks named in
    `omit` are left out of the class. Every instance made is appended to the class list `instances`."""
    events = []
    instances = []

    def make_hook(name):
        body = bodies.get(name)

        def hook(self, *args):
            events.append((name, args))
            if name == "__on_inject_context__":
                self.context = args[0]
            elif name == "__on_inject_backtest__":
                self.backtest = args[0]
            if body is not None:
                return body(self, *args)

        hook.__name__ = name
        return hook

    def __init__(self):
        instances.append(self)

    namespace = {name: make_hook(name) for name in HOOKS if name not in omit}
    namespace.update(__init__=__init__, events=events, instances=instances)
    return type("RecordingStrategy", (), namespace)


@pytest.fixture(scope="session")
def recording_strategy():
    return make_recording_strategy


class Run:
    """A constructed backtest with the recording strategy instance behind it (None for other strategies)."""

    def __init__(self, backtest, strategy_class):
        self.backtest = backtest
        self.strategy_class = strategy_class
        (self.strategy,) = getattr(strategy_class, "instances", [None])
        self.context = getattr(self.strategy, "context", None)

    @property
    def events(self):
        return self.strategy_class.events

    def hook_calls(self, name):
        return [args for hook, args in self.events if hook == name]


@pytest.fixture
def make_backtest(core):
    """Builds a backtest of a recording strategy over SYMBOLS with cash and margin 1000; keywords replace any
    constructor argument, `strategy` included."""

    def make(**overrides):
        arguments = dict(
            strategy=make_recording_strategy(), params=None, begin="2024-01-01", end="2024-01-02", symbols=SYMBOLS,
            cash=1000, margin=1000,
        )
        arguments.update(overrides)
        required = [arguments.pop(name) for name in ("strategy", "params", "begin", "end", "symbols")]
        return Run(core.Backtest(*required, **arguments), required[0])

    return make
