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


SHANGHAI = "Asia/Shanghai"
MINUTE_NS = 60 * 10**9


def minute_nanos(first, count):
    """Nanoseconds since the epoch of `count` consecutive minutes from `first` ("YYYY-MM-DD HH:MM" at +08:00)."""
    import datetime

    start = datetime.datetime.strptime(first, "%Y-%m-%d %H:%M").replace(
        tzinfo=datetime.timezone(datetime.timedelta(hours=8)))
    base = int(start.timestamp()) * 10**9
    return [base + i * MINUTE_NS for i in range(count)]


def candle_table(first, opens, *, times=None):
    """A table of the seven candle columns with one row per opening price, a minute apart from `first`."""
    import pyarrow as pa

    times = minute_nanos(first, len(opens)) if times is None else times
    opens = [float(price) for price in opens]
    return pa.table({
        "time": pa.array(times, pa.timestamp("ns", tz=SHANGHAI)),
        "open": pa.array(opens, pa.float64()),
        "high": pa.array([price * 1.01 for price in opens], pa.float64()),
        "low": pa.array([price * 0.99 for price in opens], pa.float64()),
        "close": pa.array(opens, pa.float64()),
        "volume": pa.array([1.0] * len(opens), pa.float64()),
        "finish": pa.array([True] * len(opens), pa.bool_()),
    })


class CandleFiles:
    """Writes candle files where the engine looks for them: data/spot or data/swap under the working directory."""

    def __init__(self, root):
        self.root = root

    def path(self, code):
        from zarn.data.files import candle_path

        return candle_path(self.root, code)

    def write(self, code, first, opens, *, compression="zstd", batches=1, table=None):
        """Writes `table`, or the candle table of `opens` from `first`, in `batches` record batches."""
        import pyarrow as pa
        import pyarrow.ipc as ipc

        table = candle_table(first, opens) if table is None else table
        path = self.path(code)
        path.parent.mkdir(parents=True, exist_ok=True)
        rows = table.num_rows
        step = max(1, -(-rows // batches))
        options = ipc.IpcWriteOptions(compression=compression)
        with ipc.new_file(str(path), table.schema, options=options) as writer:
            for start in range(0, rows, step):
                writer.write_table(table.slice(start, step))
        return path


@pytest.fixture
def candle_files(tmp_path, monkeypatch):
    """Candle files under a fresh working directory."""
    monkeypatch.chdir(tmp_path)
    return CandleFiles(tmp_path)


@pytest.fixture(scope="session")
def open_page():
    """headless_chromium.open_page; skips when Chromium is missing on a developer's machine, fails in CI, which
    installs it."""
    import headless_chromium

    if headless_chromium.chromium() is None:
        message = "Chromium not found (install the Debian package chromium)"
        if os.environ.get("CI"):
            pytest.fail(message)
        pytest.skip(message)
    return headless_chromium.open_page


@pytest.fixture
def without_bokeh(monkeypatch):
    """Makes every import of Bokeh fail as it does when Bokeh is not installed (a None entry in sys.modules)."""
    import sys

    for name in [name for name in sys.modules if name == "bokeh" or name.startswith("bokeh.")]:
        monkeypatch.delitem(sys.modules, name)
    monkeypatch.setitem(sys.modules, "bokeh", None)
