import inspect
import re
import weakref
from datetime import datetime, timedelta, timezone
from decimal import Decimal

import pytest

import zarn.__core as core
from conftest import HOOKS
from zarn.__core import Backtest, Codes, Context, LogLevel

CST = timezone(timedelta(hours=8))
BTC, HYPE = Codes.BTC_SWAP, Codes.HYPE
START_HOOKS = ["__on_inject_context__", "__on_inject_backtest__", "__on_init__"]


@pytest.fixture
def strategy(recording_strategy):
    return recording_strategy()


# ---- argument binding and conversion ----

@pytest.mark.parametrize(
    "call, pattern",
    [
        (lambda s: Backtest(), "missing 5 required positional arguments: 'strategy', 'params', 'begin', 'end' and "
                               "'symbols'"),
        (lambda s: Backtest(s, None, 1, 2), "missing 1 required positional argument: 'symbols'"),
        (lambda s: Backtest(s, None, 1, 2, "x", "c", "m", -1, None, 0), "10 were given"),
        (lambda s: Backtest(s, None, 1, 2, "x", begin="2024"), "got multiple values for argument 'begin'"),
        (lambda s: Backtest(s, None, 1, 2, "x", leverage=10), "got an unexpected keyword argument 'leverage'"),
    ],
)
def test_binding_errors_come_before_any_conversion(strategy, call, pattern):
    with pytest.raises(TypeError, match=re.escape(pattern)):
        call(strategy)
    assert strategy.instances == []


def type_error(name, message):
    return TypeError, f"argument '{name}': {message}"


CONVERSION_FAILURES = [
    (dict(begin=5), *type_error("begin", "'int' object cannot be converted to 'PyString'")),
    (dict(end=None), *type_error("end", "'NoneType' object cannot be converted to 'PyString'")),
    (dict(symbols="BTC_SWAP"), *type_error("symbols", "Can't extract `str` to `Vec`")),
    (dict(symbols=5), *type_error("symbols", "'int' object cannot be converted to 'Sequence'")),
    (dict(symbols=[[BTC, 0, 0, 10]]), *type_error("symbols", "'list' object cannot be converted to 'PyTuple'")),
    (dict(symbols=[(BTC, 0, 0)]), ValueError, "expected tuple of length 4, but got tuple of length 3"),
    (dict(symbols=[(BTC, 0, 0, 10, 0)]), ValueError, "expected tuple of length 4, but got tuple of length 5"),
    (dict(symbols=[("BTC_SWAP", 0, 0, 10)]), *type_error("symbols", "'str' object cannot be converted to 'Codes'")),
    (dict(symbols=[(int(BTC), 0, 0, 10)]), *type_error("symbols", "'int' object cannot be converted to 'Codes'")),
    (dict(symbols=[(BTC, "abc", 0, 10)]), ValueError, "Failed to parse"),
    (dict(symbols=[(BTC, 0, None, 10)]), ValueError, "Failed to parse"),
    (dict(symbols=[(BTC, 0, 0, "ten")]), ValueError, "Failed to parse"),
    (dict(begin="2024-01-01\ud800"), ValueError,
     "argument 'begin': 'utf-8' codec can't encode character '\\ud800' in position 10: surrogates not allowed"),
    (dict(cash="abc"), ValueError, "Failed to parse"),
    (dict(cash=None), ValueError, "Failed to parse"),
    (dict(margin=None), ValueError, "Failed to parse"),
    (dict(history_size=None), *type_error("history_size", "'NoneType' object cannot be interpreted as an integer")),
    (dict(history_size=1.5), *type_error("history_size", "'float' object cannot be interpreted as an integer")),
    (dict(log_level=LogLevel.Debug), *type_error("log_level", "'LogLevel' object cannot be converted to 'PyTuple'")),
    (dict(log_level=None), *type_error("log_level", "'NoneType' object cannot be converted to 'PyTuple'")),
    (dict(log_level=[LogLevel.Info, LogLevel.Info]),
     *type_error("log_level", "'list' object cannot be converted to 'PyTuple'")),
    (dict(log_level=(LogLevel.Info,)), ValueError, "expected tuple of length 2, but got tuple of length 1"),
    (dict(log_level=(LogLevel.Info, 2)), *type_error("log_level", "'int' object cannot be converted to 'LogLevel'")),
    # Conversion order: begin, end, symbols, cash, margin, history_size, log_level; the first failure is raised.
    (dict(begin=1, end=2), *type_error("begin", "'int' object cannot be converted to 'PyString'")),
    (dict(end=2, symbols="x"), *type_error("end", "'int' object cannot be converted to 'PyString'")),
    (dict(symbols=[(1, 0, 0, 1)], cash="abc"), *type_error("symbols", "'int' object cannot be converted to 'Codes'")),
    (dict(cash="abc", history_size=None), ValueError, "Failed to parse"),
    (dict(margin="abc", log_level=None), ValueError, "Failed to parse"),
    (dict(history_size=None, log_level=None),
     *type_error("history_size", "'NoneType' object cannot be interpreted as an integer")),
    (dict(begin=1, symbols="x", cash=None, log_level=1),
     *type_error("begin", "'int' object cannot be converted to 'PyString'")),
]


@pytest.mark.parametrize("overrides, kind, message", CONVERSION_FAILURES)
def test_conversion_failures_in_order(make_backtest, strategy, overrides, kind, message):
    with pytest.raises(kind) as error:
        make_backtest(strategy=strategy, **overrides)
    assert type(error.value) is kind
    assert str(error.value) == message
    if kind is TypeError:
        cause = error.value.__cause__
        assert isinstance(cause, TypeError) and str(cause) == message.split(": ", 1)[1]
    assert strategy.instances == []


@pytest.mark.parametrize("history_size", [-1, 2**64])
def test_history_size_out_of_range_is_the_interpreters_overflow(make_backtest, strategy, history_size):
    with pytest.raises(OverflowError) as error:
        make_backtest(strategy=strategy, history_size=history_size)
    assert not str(error.value).startswith("argument ")
    assert strategy.instances == []


def test_all_arguments_by_name(strategy):
    backtest = Backtest(
        log_level=(LogLevel.Warn, LogLevel.Error), history_size=7, margin=2, cash=1, symbols=[(BTC, 0, 0, 3)],
        end="2024-01-02", begin="2024-01-01", params="p", strategy=strategy,
    )
    assert backtest.offset == 7
    context = strategy.instances[0].context
    assert context.cash.total == 1 and context.margin.total == 2 and list(context.symbols) == [BTC]
    assert strategy.events[2] == ("__on_init__", ("p",))


def test_all_arguments_by_position(strategy):
    backtest = Backtest(strategy, None, "2024-01-01", "2024-01-02", (), 5, 6, 0, (LogLevel.Info, LogLevel.Info))
    context = strategy.instances[0].context
    assert backtest.offset == 0 and context.history_size == 0
    assert context.cash.total == 5 and context.margin.total == 6


def test_defaults(strategy):
    backtest = Backtest(strategy, None, "2024-01-01", "2024-01-02", [])
    context = strategy.instances[0].context
    assert str(context.cash.total) == "1000" and str(context.margin.total) == "1000"
    assert context.history_size == 5000 and backtest.offset == 5000
    assert len(context.symbols) == 0


@pytest.mark.parametrize(
    "element, taker, maker, lever",
    [
        ((BTC, "0.0005", "0.0002", 10), "0.0005", "0.0002", "10"),
        ((BTC, 0.0005, Decimal("0.00020"), Decimal("10.0")), "0.0005", "0.00020", "10.0"),
        ((BTC, 0, 2**70, 100), "0", "1180591620717411303424", "100"),
        ((HYPE, "-0.001", "1E-4", "1.00"), "-0.001", "0.0001", "1.00"),
        ((HYPE, Decimal("2E+1"), 1e-05, 1.0), "20", "0.00001", "1.0"),
    ],
)
def test_element_is_code_taker_maker_lever(make_backtest, element, taker, maker, lever):
    symbol = make_backtest(symbols=[element]).context.symbols[element[0]]
    assert symbol.code == element[0]
    assert (str(symbol.taker), str(symbol.maker), str(symbol.position.lever)) == (taker, maker, lever)


def test_symbols_keep_the_argument_order(make_backtest):
    codes = [Codes.ETH_SWAP, HYPE, Codes.PURR, BTC]
    elements = tuple((code, 0, 0, 1 if code.is_spot() else 5) for code in codes)
    assert list(make_backtest(symbols=elements).context.symbols) == codes


# ---- checks after conversion ----

ENGINE_FAILURES = [
    (dict(begin="2024-1-1"), "无效时间字符串: 2024-1-1"),
    (dict(end="2024-01-02T00"), "input contains invalid characters"),
    (dict(begin="x", end="y"), "无效时间字符串: x"),
    (dict(begin="2024-01-01", end="2024-01-01"),
     "开始时间不能大于结束时间: 2024-01-01 00:00:00 +08:00 - 2024-01-01 00:00:00 +08:00"),
    (dict(begin="2024-01-02", end="2024-01-01"),
     "开始时间不能大于结束时间: 2024-01-02 00:00:00 +08:00 - 2024-01-01 00:00:00 +08:00"),
    (dict(begin="20240101000000500", end="2024-01-01 00:00:00.250"),
     "开始时间不能大于结束时间: 2024-01-01 00:00:00.500 +08:00 - 2024-01-01 00:00:00.250 +08:00"),
    (dict(begin="2024-01-01 00:00:00.001", end="2024"),
     "开始时间不能大于结束时间: 2024-01-01 00:00:00.001 +08:00 - 2024-01-01 00:00:00 +08:00"),
    (dict(symbols=[(BTC, 0, 0, 10), (BTC, 0, 0, 10)]), "重复交易对: BTC_SWAP"),
    (dict(symbols=[(HYPE, 0, 0, 1), (BTC, 0, 0, 10), (HYPE, 1, 1, 1)]), "重复交易对: HYPE"),
    (dict(symbols=[(BTC, 0, 0, Decimal("2.5"))]), "杠杆倍数不能有小数. 交易对: BTC_SWAP, 杠杆倍数: 2.5"),
    (dict(symbols=[(BTC, 0, 0, "10.010")]), "杠杆倍数不能有小数. 交易对: BTC_SWAP, 杠杆倍数: 10.010"),
    (dict(symbols=[(BTC, 0, 0, "-2.5")]), "杠杆倍数不能有小数. 交易对: BTC_SWAP, 杠杆倍数: -2.5"),
    (dict(symbols=[(HYPE, 0, 0, "1.5")]), "杠杆倍数不能有小数. 交易对: HYPE, 杠杆倍数: 1.5"),
    (dict(symbols=[(HYPE, 0, 0, 3)]), "现货杠杆倍数只能为1. 交易对: HYPE, 杠杆倍数: 3"),
    (dict(symbols=[(HYPE, 0, 0, "2.00")]), "现货杠杆倍数只能为1. 交易对: HYPE, 杠杆倍数: 2.00"),
    (dict(symbols=[(HYPE, 0, 0, 0)]), "现货杠杆倍数只能为1. 交易对: HYPE, 杠杆倍数: 0"),
    (dict(symbols=[(HYPE, 0, 0, -1)]), "现货杠杆倍数只能为1. 交易对: HYPE, 杠杆倍数: -1"),
    (dict(symbols=[(BTC, 0, 0, 0)]), "杠杆倍数必须大于0. 交易对: BTC_SWAP, 杠杆倍数: 0"),
    (dict(symbols=[(BTC, 0, 0, "0.00")]), "杠杆倍数必须大于0. 交易对: BTC_SWAP, 杠杆倍数: 0.00"),
    (dict(symbols=[(BTC, 0, 0, -3)]), "杠杆倍数必须大于0. 交易对: BTC_SWAP, 杠杆倍数: -3"),
    (dict(symbols=[(BTC, 0, 0, 10), (BTC, 0, 0, "2.5")]), "重复交易对: BTC_SWAP"),
    (dict(symbols=[(BTC, 0, 0, "2.5"), (HYPE, 0, 0, 3)]), "杠杆倍数不能有小数. 交易对: BTC_SWAP, 杠杆倍数: 2.5"),
    (dict(symbols=[(HYPE, 0, 0, 3), (BTC, 0, 0, "2.5")]), "现货杠杆倍数只能为1. 交易对: HYPE, 杠杆倍数: 3"),
    (dict(symbols=[(BTC, 0, 0, 0), (HYPE, 0, 0, 3)]), "杠杆倍数必须大于0. 交易对: BTC_SWAP, 杠杆倍数: 0"),
    (dict(symbols=[], cash=0, margin=0), "现货资金与合约保证金不能同时为空"),
    (dict(cash="0.00", margin="-0"), "现货资金与合约保证金不能同时为空"),
    (dict(cash=Decimal("-0.0"), margin=Decimal("0E+2")), "现货资金与合约保证金不能同时为空"),
    (dict(cash=-1, margin=-1), "现货资金不能小于0"),
    (dict(cash="-0.01"), "现货资金不能小于0"),
    (dict(cash=-1, margin=0), "现货资金不能小于0"),
    (dict(margin=-1), "合约保证金不能小于0"),
    (dict(cash=0, margin=-1), "合约保证金不能小于0"),
    # A time error comes before any instrument error, an instrument error before any amount error.
    (dict(begin="2024-01-02", end="2024-01-01", symbols=[(BTC, 0, 0, 10)] * 2, cash=-1),
     "开始时间不能大于结束时间: 2024-01-02 00:00:00 +08:00 - 2024-01-01 00:00:00 +08:00"),
    (dict(symbols=[(HYPE, 0, 0, 2)], cash=-1), "现货杠杆倍数只能为1. 交易对: HYPE, 杠杆倍数: 2"),
    (dict(symbols=[(BTC, 0, 0, 10)] * 2, cash=0, margin=0), "重复交易对: BTC_SWAP"),
]


@pytest.mark.parametrize("overrides, message", ENGINE_FAILURES)
def test_checks_in_order_after_the_strategy_is_made(make_backtest, strategy, overrides, message):
    with pytest.raises(RuntimeError) as error:
        make_backtest(strategy=strategy, **overrides)
    assert type(error.value) is RuntimeError
    assert str(error.value) == message
    assert len(strategy.instances) == 1
    assert strategy.events == []


@pytest.mark.parametrize(
    "overrides",
    [
        dict(symbols=[]),
        dict(cash=0),
        dict(margin=0),
        dict(cash="-0"),
        dict(symbols=[(BTC, 0, 0, Decimal("10.0")), (HYPE, 0, 0, Decimal("1.00"))]),
        dict(symbols=[(BTC, 0, 0, 100)]),
        dict(symbols=[(HYPE, -1, "-0.5", "1.0")]),
        dict(history_size=0),
        dict(history_size=2**64 - 1),
        dict(begin="2024-01-01 00:00", end="2024-01-01 00:01"),
        dict(begin="2024-01-01 00:00:00.000", end="2024-01-01 00:00:00.001"),
    ],
)
def test_accepted_configurations_run_the_start_up_hooks(make_backtest, overrides):
    run = make_backtest(**overrides)
    assert [name for name, _ in run.events] == START_HOOKS


# ---- strategy instance and hooks ----

def test_start_up_hooks_run_once_each_in_order(make_backtest):
    params = object()
    run = make_backtest(params=params)
    assert len(run.strategy_class.instances) == 1
    (context,), (backtest,), (received,) = [args for _, args in run.events]
    assert [name for name, _ in run.events] == START_HOOKS
    assert type(context) is Context and type(backtest) is Backtest
    assert received is params
    assert backtest is not run.backtest and backtest != run.backtest
    assert (backtest.begin, backtest.end, backtest.offset) == (run.backtest.begin, run.backtest.end, 5000)


def test_strategy_raising_is_raised_unchanged(make_backtest):
    raised = LookupError("no strategy today")

    def strategy():
        raise raised

    with pytest.raises(LookupError) as error:
        make_backtest(strategy=strategy)
    assert error.value is raised


def test_strategy_that_cannot_be_called(make_backtest):
    with pytest.raises(TypeError, match="'int' object is not callable"):
        make_backtest(strategy=5)


@pytest.mark.parametrize("hook", HOOKS)
def test_missing_hook_fails_after_the_constructor_ran(make_backtest, recording_strategy, hook):
    strategy = recording_strategy(omit=[hook])
    with pytest.raises(AttributeError) as error:
        make_backtest(strategy=strategy)
    assert error.value.name == hook
    assert len(strategy.instances) == 1 and strategy.events == []


def test_missing_hook_is_reported_before_the_time_checks(make_backtest, recording_strategy):
    strategy = recording_strategy(omit=["__on_margin__", "__on_init__"])
    with pytest.raises(AttributeError) as error:
        make_backtest(strategy=strategy, begin="bad", cash=-1)
    assert error.value.name == "__on_init__"


def test_hooks_are_looked_up_once_each_in_order(make_backtest):
    looked_up = []

    def lookup(name):
        def get(self):
            looked_up.append(name)
            return lambda *args: None
        return property(get)

    strategy = type("Looked", (), {name: lookup(name) for name in HOOKS})
    make_backtest(strategy=strategy)
    assert looked_up == list(HOOKS)


def test_failing_hook_lookup_is_raised_unchanged(make_backtest):
    raised = KeyError("lookup")

    def fail(self):
        raise raised

    strategy = type("Failing", (), {name: (property(fail) if name == "__on_timer__" else (lambda *a: None))
                                    for name in HOOKS})
    with pytest.raises(KeyError) as error:
        make_backtest(strategy=strategy)
    assert error.value is raised


def test_hooks_may_be_inherited_and_need_not_be_callable(make_backtest, recording_strategy):
    base = recording_strategy()
    derived = type("Derived", (base,), {"__on_candle__": None, "__on_stop__": 42, "__on_timer__": "never"})
    make_backtest(strategy=derived)
    assert [name for name, _ in base.events] == START_HOOKS


@pytest.mark.parametrize("failing", START_HOOKS)
def test_start_up_hook_raising_is_raised_unchanged(make_backtest, recording_strategy, failing):
    raised = ValueError("start-up failed")

    def fail(self, *args):
        raise raised

    strategy = recording_strategy(**{failing: fail})
    with pytest.raises(ValueError) as error:
        make_backtest(strategy=strategy)
    assert error.value is raised
    assert [name for name, _ in strategy.events] == START_HOOKS[: START_HOOKS.index(failing) + 1]


def test_start_up_hooks_may_read_what_they_are_given(make_backtest, recording_strategy):
    seen = []

    def read_context(self, context):
        seen.append((context.cash.total, context.time, list(context.symbols), context.symbols[BTC].position.lever))

    def read_backtest(self, backtest):
        seen.append((backtest.begin, backtest.end, backtest.offset))

    make_backtest(strategy=recording_strategy(__on_inject_context__=read_context,
                                              __on_inject_backtest__=read_backtest), cash=3, history_size=9)
    begin, end = datetime(2024, 1, 1, tzinfo=CST), datetime(2024, 1, 2, tzinfo=CST)
    assert seen == [(3, begin, [HYPE, BTC], 10), (begin, end, 9)]


def test_context_kept_by_the_strategy_outlives_a_failing_init(make_backtest, recording_strategy):
    def fail(self, params):
        raise ValueError("init")

    strategy = recording_strategy(__on_init__=fail)
    with pytest.raises(ValueError):
        make_backtest(strategy=strategy, cash=7)
    context = strategy.instances[0].context
    assert context.cash.total == 7 and list(context.symbols) == [HYPE, BTC]


@pytest.mark.parametrize("result", [False, "done", 0, object()])
def test_start_up_hook_results_are_ignored(make_backtest, recording_strategy, result):
    strategy = recording_strategy(**{name: (lambda self, *args: result) for name in START_HOOKS})
    make_backtest(strategy=strategy)
    assert [name for name, _ in strategy.events] == START_HOOKS


def test_hooks_stored_on_the_instance_are_called_without_it(make_backtest):
    calls = []

    class Plain:
        def __init__(self):
            for name in HOOKS:
                setattr(self, name, lambda *args, name=name: calls.append((name, args)))

    params = ["params"]
    make_backtest(strategy=Plain, params=params)
    assert [name for name, _ in calls] == START_HOOKS
    assert [len(args) for _, args in calls] == [1, 1, 1]
    assert type(calls[0][1][0]) is Context and type(calls[1][1][0]) is Backtest and calls[2][1][0] is params


# ---- the object ----

def test_time_properties(make_backtest):
    backtest = make_backtest(begin="2024-01-01 00:00", end="20240101000100").backtest
    assert backtest.begin == datetime(2024, 1, 1, tzinfo=CST)
    assert backtest.end == datetime(2024, 1, 1, 0, 1, tzinfo=CST)
    for moment in (backtest.begin, backtest.end):
        assert type(moment) is datetime and type(moment.tzinfo) is timezone
        assert moment.utcoffset() == timedelta(hours=8)


class Index:
    def __index__(self):
        return 7


@pytest.mark.parametrize("history_size, offset",
                         [(None, 5000), (0, 0), (1, 1), (2**64 - 1, 2**64 - 1), (Index(), 7), (True, 1)])
def test_offset_starts_at_the_history_size(make_backtest, history_size, offset):
    overrides = {} if history_size is None else {"history_size": history_size}
    run = make_backtest(**overrides)
    assert run.backtest.offset == offset and type(run.backtest.offset) is int
    assert run.context.history_size == offset


def test_text_signature():
    assert Backtest.__text_signature__ == (
        "(strategy, params, begin, end, symbols, cash=..., margin=..., history_size=5000, log_level=..., "
        "*, slippage_bps=0, funding=False, liquidation=False, maintenance=..., reuse_candles=False)"
    )
    parameters = inspect.signature(Backtest).parameters
    assert list(parameters) == ["strategy", "params", "begin", "end", "symbols", "cash", "margin", "history_size",
                                "log_level", "slippage_bps", "funding", "liquidation", "maintenance",
                                "reuse_candles"]
    assert parameters["history_size"].default == 5000
    assert parameters["funding"].default is False
    assert parameters["reuse_candles"].default is False
    for name in ("slippage_bps", "funding", "liquidation", "maintenance", "reuse_candles"):
        assert parameters[name].kind == inspect.Parameter.KEYWORD_ONLY


def test_launche_signature():
    assert Backtest.launche.__text_signature__ == "($self)" and Backtest.launche.__doc__ is None


def test_class_surface():
    assert core.Backtest is Backtest and core.__all__[-1] == "Backtest"
    assert (Backtest.__module__, Backtest.__name__, Backtest.__qualname__) == ("builtins", "Backtest", "Backtest")
    assert repr(Backtest) == "<class 'builtins.Backtest'>"
    assert "__new__" in vars(Backtest)
    with pytest.raises(TypeError):
        type("Sub", (Backtest,), {})
    properties = sorted(k for k, v in vars(Backtest).items() if type(v).__name__ == "getset_descriptor")
    assert properties == ["begin", "context", "end", "offset"]
    assert all(getattr(Backtest, name).__doc__ is None for name in properties)


def test_new_called_directly_constructs(strategy):
    backtest = Backtest.__new__(Backtest, strategy, None, "2024-01-01", "2024-01-02", [])
    assert type(backtest) is Backtest and backtest.offset == 5000
    assert [name for name, _ in strategy.events] == START_HOOKS


def test_instance_is_closed_and_compares_by_identity(make_backtest):
    run = make_backtest()
    backtest = run.backtest
    with pytest.raises(AttributeError):
        backtest.offset = 1
    with pytest.raises(AttributeError):
        backtest.anything = 1
    with pytest.raises(TypeError):
        weakref.ref(backtest)
    assert backtest == backtest and hash(backtest) == hash(backtest)
    injected = run.strategy.backtest
    assert backtest != injected and len({backtest, injected}) == 2


def test_params_outlive_a_keyword_dict_emptied_by_the_strategy():
    """The constructor keeps its own references: a caller-owned keyword dict may be emptied while hooks run."""
    import ctypes

    received = []

    class Params:
        pass

    class Strategy:
        def __init__(self):
            kwargs.clear()

        def __getattr__(self, name):
            if name == "__on_init__":
                return lambda params: received.append(type(params).__name__)
            if name.startswith("__on_"):
                return lambda *args: None
            raise AttributeError(name)

    kwargs = dict(strategy=Strategy, params=Params(), begin="2024-01-01", end="2024-01-02", symbols=[])
    call = ctypes.pythonapi.PyObject_Call
    call.restype = ctypes.py_object
    call.argtypes = [ctypes.py_object, ctypes.py_object, ctypes.py_object]
    call(Backtest, (), kwargs)
    assert received == ["Params"]
