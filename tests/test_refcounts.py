"""Every public call, repeated 10,000 times, leaves the reference counts of its arguments as they were and hands
out results that nothing else holds, and leaves no allocation behind."""

import sys
from datetime import datetime, timedelta, timezone
from decimal import Decimal

import pytest

from zarn.__core import (Backtest, Codes, Coins, Context, Direction, Interval, LogLevel, Market, Mode, OrderStatus,
                         Side, Timer)

REPEATS = 10_000
BTC, HYPE = Codes.BTC_SWAP, Codes.HYPE
QUIET = (LogLevel.Warn, LogLevel.Warn)
CST = timezone(timedelta(hours=8))


def shared(count):
    """Immortal objects (None, True, small ints) show a fixed, huge count."""
    return count > 1 << 30


def fails(function):
    """The call, with its exception caught: error paths must not leak either."""

    def call(*args):
        try:
            function(*args)
        except Exception as error:  # noqa: BLE001 - any failure will do, it is the references that count
            return type(error)
        raise AssertionError("expected the call to fail")

    return call


def place_and_cancel(context, code, id_):
    context.place_order(code, Direction.Long, Side.Buy, 1, 100, id_)
    return context.cancel_order(code, id_)


def iterate(view):
    return list(view)


class Idle:
    def __getattr__(self, name):
        return lambda *args: None


def build(strategy, params, begin, end, symbols):
    return Backtest(strategy, params, begin, end, symbols, history_size=0, log_level=QUIET)


def make_world():
    kept = {}

    class Keeper(Idle):
        def __on_inject_context__(self, context):
            kept["context"] = context

    backtest = build(Keeper, None, "2024-01-01 00:00", "2024-01-01 00:01", [(BTC, 0, 0, 10), (HYPE, 0, 0, 1)])
    context = kept["context"]
    _, order, _ = context.place_order(BTC, Direction.Long, Side.Buy, 1, 100, "resting", "a remark")
    symbol = context.symbols[BTC]
    position = symbol.position
    return dict(backtest=backtest, context=context, symbols=context.symbols, symbol=symbol, position=position,
                side=position.long, volume=context.cash, orders=position.orders, order=order)


def property_calls(world):
    views = [world[name] for name in ("context", "backtest", "symbol", "position", "side", "volume", "order")]
    return [(f"{type(view).__name__}.{name}", getattr, (view, name))
            for view in views for name, member in vars(type(view)).items()
            if type(member).__name__ == "getset_descriptor"]


def method_calls(world):
    context, orders, symbols = world["context"], world["orders"], world["symbols"]
    now = datetime(2024, 1, 1, tzinfo=CST)
    unencodable = "a\ud800b"
    calls = [
        ("Context.get_equity", Context.get_equity, (context,)),
        ("Context.place_order", Context.place_order, (context, BTC, Direction.Long, Side.Buy, "1", Decimal("99"),
                                                      "again", "remark")),
        ("Context.place_order refused", Context.place_order, (context, BTC, Direction.Long, Side.Buy, 10**9, 100)),
        ("Context.place_order failing", fails(Context.place_order), (context, BTC, Direction.Long, Side.Buy, 0, 1)),
        ("Context.place_order unencodable", fails(Context.place_order),
         (context, BTC, Direction.Long, Side.Buy, 1, 1, unencodable)),
        ("Context.place_market_order", Context.place_market_order,
         (context, BTC, Direction.Long, Side.Buy, "1", "market", "remark")),
        ("Context.place_stop_order", Context.place_stop_order,
         (context, BTC, Direction.Long, Side.Sell, "1", "90", "89", "stop", "remark", "again")),
        ("Context.place_stop_order refused", Context.place_stop_order,
         (context, BTC, Direction.Long, Side.Sell, "1", "90", None, "stop", None, "never placed")),
        ("Context.place_stop_order failing", fails(Context.place_stop_order),
         (context, BTC, Direction.Long, Side.Sell, 1, 0)),
        ("Context.refusals", Context.refusals, (context,)),
        ("Context.cancel_order", place_and_cancel, (context, BTC, "gone")),
        ("Context.cancel_order refused", Context.cancel_order, (context, BTC, "never placed")),
        ("Context.cancel_order failing", fails(Context.cancel_order), (context, BTC, None)),
        ("Context.show_log below the threshold", Context.show_log, (context, LogLevel.Info, "text", 1, now)),
        ("Context.show_log", Context.show_log, (context, LogLevel.Error, "text", 1, now)),
        ("Context.new_id", Context.new_id, ()),
        ("Context.str_to_time", Context.str_to_time, ("2024-01-01 08:30",)),
        ("Context.str_to_time failing", fails(Context.str_to_time), ("never",)),
        ("Context.time_to_str", Context.time_to_str, (now, "%Y-%m-%d %H:%M")),
        ("Context.nanos_to_time", Context.nanos_to_time, (1704067200 * 10**9,)),
        ("Context.millis_to_time", Context.millis_to_time, (1704067200 * 1000,)),
        ("OrderMap.__len__", len, (orders,)),
        ("OrderMap.__contains__", orders.__contains__, ("resting",)),
        ("OrderMap.__contains__ unencodable", orders.__contains__, (unencodable,)),
        ("OrderMap.__getitem__", orders.__getitem__, ("resting",)),
        ("OrderMap.__getitem__ missing", orders.__getitem__, ("missing",)),
        ("OrderMap.__getitem__ failing", fails(orders.__getitem__), (5,)),
        ("OrderMap.keys", iterate, (orders.keys(),)),  # the iterables are exhausted after their first pass
        ("OrderMap iteration", lambda m: (list(m.keys()), list(m.values()), list(m.items())), (orders,)),
        ("SymbolMap.__len__", len, (symbols,)),
        ("SymbolMap.__contains__", symbols.__contains__, (BTC,)),
        ("SymbolMap.__getitem__", symbols.__getitem__, (HYPE,)),
        ("SymbolMap.__getitem__ missing", symbols.__getitem__, (Codes.ETH_SWAP,)),
        ("SymbolMap iteration", lambda m: (list(m.keys()), list(m.values()), list(m.items())), (symbols,)),
        ("Backtest", build, (Idle, object(), "2024-01-01", "2024-01-02", [(BTC, "0.1", 0, 10)])),
        ("Backtest failing", fails(build), (Idle, object(), "2024-01-02", "2024-01-01", [])),
        ("Backtest.launche", lambda: build(Idle, None, "2024-01-01 00:00", "2024-01-01 00:01", []).launche(), ()),
    ]
    for enumeration in (LogLevel, Mode, Market, Direction, Side, OrderStatus, Interval, Timer, Coins, Codes):
        member = enumeration.members()[1]
        calls += [
            (f"{enumeration.__name__}.members", enumeration.members, ()),
            (f"{enumeration.__name__}.__str__", str, (member,)),
            (f"{enumeration.__name__}.__repr__", repr, (member,)),
            (f"{enumeration.__name__}.__int__", int, (member,)),
            (f"{enumeration.__name__}.__hash__", hash, (member,)),
            (f"{enumeration.__name__}.__eq__", member.__eq__, (enumeration.members()[1],)),
            (f"{enumeration.__name__}.__lt__", member.__lt__, (2,)),
        ]
    for name in ("id", "decimals"):
        calls.append((f"Coins.{name}", getattr(Coins, name), (Coins.HYPE,)))
    for name in ("id", "code", "base", "quote", "decimals", "max_lever", "market", "is_spot", "is_swap"):
        calls.append((f"Codes.{name}", getattr(Codes, name), (HYPE,)))
    return calls


def call_table(world):
    return {label: (function, args) for label, function, args in property_calls(world) + method_calls(world)}


@pytest.fixture(scope="module")
def calls():
    return call_table(make_world())


@pytest.mark.parametrize("label", list(call_table(make_world())))  # one test per call
def test_a_call_repeated_leaves_no_reference_behind(calls, label):
    function, args = calls[label]
    before = [sys.getrefcount(argument) for argument in args]
    first = function(*args)
    first_count = sys.getrefcount(first)
    blocks = sys.getallocatedblocks()
    for _ in range(REPEATS - 2):
        function(*args)
    last = function(*args)
    if label == "Context.show_log":  # its lines go out while the test's output is still captured
        build(Idle, None, "2024-01-01 00:00", "2024-01-01 00:01", []).launche()
    assert sys.getallocatedblocks() - blocks < REPEATS // 10
    assert [sys.getrefcount(argument) for argument in args] == before
    if last is first:  # a shared result: only `last` holds it more than before
        assert shared(first_count) or sys.getrefcount(last) == first_count + 1
    else:  # a new object each time, held by `last` alone, and so are the items of a tuple
        assert shared(sys.getrefcount(last)) or sys.getrefcount(last) == 2
        if type(last) is tuple:
            counts = [sys.getrefcount(last[i]) for i in range(len(last))]  # the tuple's and the call's own
            assert all(shared(count) or count == 2 for count in counts)
