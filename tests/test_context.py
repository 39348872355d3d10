import re
import weakref
from datetime import datetime, timedelta, timezone
from decimal import Decimal

import pytest

from zarn.__core import Codes, Context, Direction, LogLevel, Mode, Side, Volume

CST = timezone(timedelta(hours=8))
BTC, HYPE = Codes.BTC_SWAP, Codes.HYPE


class Recorded:
    """An argument whose text conversions are counted in `seen`."""

    def __init__(self, seen, text):
        self.seen, self.text = seen, text

    def __str__(self):
        self.seen.append(self.text)
        return self.text


class Unprintable:
    def __init__(self, error):
        self.error = error

    def __str__(self):
        raise self.error


def volume(view):
    return view.total, view.avail, view.frozen


# ---- state after construction ----

def test_properties_after_construction(make_backtest):
    run = make_backtest(begin="2024-03-05 09:30", end="2024-03-06", cash="1500.50", margin=200, history_size=42)
    context = run.context
    assert volume(context.cash) == (Decimal("1500.50"), Decimal("1500.50"), 0)
    assert volume(context.margin) == (200, 200, 0)
    assert [str(figure) for figure in volume(context.cash)] == ["1500.50", "1500.50", "0"]
    assert type(context.pnl) is Decimal and context.pnl == 0
    assert context.time == run.backtest.begin == datetime(2024, 3, 5, 9, 30, tzinfo=CST)
    assert type(context.time.tzinfo) is timezone and context.time.utcoffset() == timedelta(hours=8)
    assert context.mode == Mode.Backtest and type(context.mode) is Mode
    assert context.history_size == 42 and type(context.history_size) is int
    assert type(context.symbols).__name__ == "SymbolMap"
    assert list(context.symbols) == [HYPE, BTC]


@pytest.mark.parametrize(
    "value, text",
    [
        (1000, "1000"),
        ("1000.50", "1000.50"),
        (Decimal("1E+3"), "1000"),
        (0.1, "0.1"),
        (1e-05, "0.00001"),
        (2**70, "1180591620717411303424"),
        ("2.5e2", "250"),
    ],
)
def test_amount_conversion_keeps_the_text_scale(make_backtest, value, text):
    context = make_backtest(cash=value, margin=1).context
    assert str(context.cash.total) == text


def test_cash_and_margin_are_volumes(make_backtest):
    context = make_backtest().context
    assert type(context.cash) is Volume and type(context.margin) is Volume


def test_every_read_makes_a_new_view_of_the_same_record(make_backtest):
    context = make_backtest().context
    assert context.cash is not context.cash
    assert context.cash != context.cash
    assert volume(context.cash) == volume(context.cash)
    assert context.symbols is not context.symbols


@pytest.mark.parametrize(
    "cash, margin, equity",
    [(1000, 1000, "2000"), ("1000.5", "0.25", "1000.75"), (0, "12.3456", "12.3456")],
)
def test_equity_is_cash_plus_margin_plus_pnl(make_backtest, cash, margin, equity):
    context = make_backtest(cash=cash, margin=margin).context
    assert context.get_equity() == Decimal(equity) == context.cash.total + context.margin.total + context.pnl
    assert type(context.get_equity()) is Decimal


def test_equity_counts_totals_not_frozen_amounts(make_backtest):
    context = make_backtest().context
    context.place_order(HYPE, Direction.Long, Side.Buy, 2, 50)
    context.place_order(BTC, Direction.Long, Side.Buy, 1, 100)
    assert context.get_equity() == 2000


def test_volume_taken_before_an_order_shows_the_frozen_amounts(make_backtest):
    context = make_backtest().context
    cash, margin = context.cash, context.margin
    context.place_order(HYPE, Direction.Long, Side.Buy, "2", "50")
    assert volume(cash) == (1000, 900, 100)
    context.place_order(BTC, Direction.Short, Side.Sell, "3", "100")
    assert volume(margin) == (1000, 970, 30)
    assert volume(cash) == volume(context.cash)


def test_context_surface():
    with pytest.raises(TypeError) as error:
        Context()
    assert str(error.value) == "No constructor defined for Context"
    with pytest.raises(TypeError):
        type("Sub", (Context,), {})
    properties = sorted(k for k, v in vars(Context).items() if type(v).__name__ == "getset_descriptor")
    assert properties == sorted(["cash", "margin", "pnl", "time", "mode", "history_size", "symbols", "liquidations",
                                 "shortfall"])
    assert all(getattr(Context, name).__doc__ is None for name in properties)


@pytest.mark.parametrize(
    "method, signature",
    [
        ("get_equity", "($self)"),
        ("place_order", "($self, code, direction, side, size, price, id=None, remark=None)"),
        ("place_market_order", "($self, code, direction, side, size, id=None, remark=None)"),
        ("place_stop_order", "($self, code, direction, side, size, trigger, price=None, id=None, remark=None, oco=None)"),
        ("cancel_order", "($self, code, id)"),
        ("show_log", "($self, level, *args)"),
        ("new_id", "()"),
    ],
)
def test_method_signatures(method, signature):
    function = getattr(Context, method)
    assert function.__text_signature__ == signature and function.__doc__ is None


def test_instance_is_closed(make_backtest):
    context = make_backtest().context
    for name in ("cash", "pnl", "symbols", "anything"):
        with pytest.raises(AttributeError):
            setattr(context, name, 1)
    with pytest.raises(TypeError):
        weakref.ref(context)


def test_new_id_from_the_instance_and_the_class_increases(make_backtest):
    context = make_backtest().context
    ids = [context.new_id(), Context.new_id(), context.new_id()]
    assert all(re.fullmatch(r"[0-9a-f]{32}", i) and i[12] == "7" for i in ids)
    assert ids == sorted(ids) and len(set(ids)) == 3


# ---- show_log ----

@pytest.mark.parametrize(
    "log_level, level, converted",
    [
        ((LogLevel.Info, LogLevel.Info), LogLevel.Trace, False),
        ((LogLevel.Info, LogLevel.Info), LogLevel.Debug, False),
        ((LogLevel.Info, LogLevel.Info), LogLevel.Info, True),
        ((LogLevel.Info, LogLevel.Info), LogLevel.Error, True),
        ((LogLevel.Debug, LogLevel.Warn), LogLevel.Info, False),
        ((LogLevel.Debug, LogLevel.Warn), LogLevel.Warn, True),
        ((LogLevel.Error, LogLevel.Trace), LogLevel.Trace, True),
        ((LogLevel.Trace, LogLevel.Error), LogLevel.Warn, False),
    ],
)
def test_show_log_converts_arguments_only_at_or_above_the_strategy_threshold(make_backtest, log_level, level,
                                                                              converted):
    context = make_backtest(log_level=log_level).context
    seen = []
    assert context.show_log(level, Recorded(seen, "a"), Recorded(seen, "b")) is None
    assert seen == (["a", "b"] if converted else [])


def test_show_log_default_threshold_is_info(make_backtest):
    context = make_backtest().context
    seen = []
    context.show_log(LogLevel.Debug, Recorded(seen, "debug"))
    context.show_log(LogLevel.Info, Recorded(seen, "info"))
    assert seen == ["info"]


def test_show_log_reports_an_unprintable_argument_and_goes_on(make_backtest, monkeypatch):
    reported = []
    monkeypatch.setattr("sys.unraisablehook", reported.append)
    context = make_backtest().context
    raised = ArithmeticError("no text")
    seen = []
    arguments = Recorded(seen, "before"), Unprintable(raised), Recorded(seen, "after")
    assert context.show_log(LogLevel.Warn, *arguments) is None
    assert seen == ["before", "after"]
    assert len(reported) == 1 and reported[0].exc_value is raised and reported[0].exc_type is ArithmeticError


# Ctrl-C that lands while show_log converts its arguments is raised there, by str() itself or by a __str__ written
# in Python: it must stop the strategy, not pass for an unprintable argument.
@pytest.mark.parametrize("stop", [KeyboardInterrupt(), SystemExit(3)], ids=lambda stop: type(stop).__name__)
def test_show_log_lets_an_interrupt_in_str_through(make_backtest, monkeypatch, stop):
    reported = []
    monkeypatch.setattr("sys.unraisablehook", reported.append)
    context = make_backtest().context
    seen = []
    with pytest.raises(type(stop)) as raised:
        context.show_log(LogLevel.Warn, Recorded(seen, "before"), Unprintable(stop), Recorded(seen, "after"))
    assert raised.value is stop
    assert seen == ["before"] and reported == []  # the arguments after it are not converted


def test_show_log_below_threshold_reports_nothing(make_backtest, monkeypatch):
    reported = []
    monkeypatch.setattr("sys.unraisablehook", reported.append)
    make_backtest().context.show_log(LogLevel.Debug, Unprintable(ArithmeticError("never")))
    assert reported == []


@pytest.mark.parametrize(
    "call",
    [
        lambda c: c.show_log(LogLevel.Error),
        lambda c: c.show_log(level=LogLevel.Error),
        lambda c: c.show_log(LogLevel.Info, 1, None, 2.5, "text", [1], b"x", Decimal("1.0")),
    ],
)
def test_show_log_accepts_any_arguments(make_backtest, call):
    assert call(make_backtest().context) is None


@pytest.mark.parametrize(
    "call, kind, message",
    [
        (lambda c: c.show_log(2, "x"), TypeError, "argument 'level': 'int' object cannot be converted to 'LogLevel'"),
        (lambda c: c.show_log("Info"), TypeError, "argument 'level': 'str' object cannot be converted to 'LogLevel'"),
        (lambda c: c.show_log(Mode.Backtest), TypeError,
         "argument 'level': 'Mode' object cannot be converted to 'LogLevel'"),
    ],
)
def test_show_log_level_must_be_a_log_level(make_backtest, call, kind, message):
    with pytest.raises(kind) as error:
        call(make_backtest().context)
    assert str(error.value) == message


@pytest.mark.parametrize(
    "call, pattern",
    [
        (lambda c, a: c.show_log(), "missing 1 required positional argument: 'level'"),
        (lambda c, a: c.show_log(LogLevel.Info, a, colour="red"), "got an unexpected keyword argument 'colour'"),
    ],
)
def test_show_log_binding_errors_convert_nothing(make_backtest, call, pattern):
    seen = []
    with pytest.raises(TypeError, match=re.escape(pattern)):
        call(make_backtest().context, Recorded(seen, "x"))
    assert seen == []
