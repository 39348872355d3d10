import weakref
from decimal import Decimal

import pytest

import zarn.__core as core
from zarn.__core import Codes, Coins, Direction, DirectionPosition, Order, Position, Side, Symbol, Volume

BTC, HYPE = Codes.BTC_SWAP, Codes.HYPE
LONG, SHORT = Direction.Long, Direction.Short
BUY, SELL = Side.Buy, Side.Sell


def volume(view):
    return view.total, view.avail, view.frozen


@pytest.fixture
def context(make_backtest):
    return make_backtest().context


def orders_of(context, code=BTC):
    return context.symbols[code].position.orders


def buy(context, id_, code=BTC):
    ok, order, message = context.place_order(code, LONG, BUY, 1, 10, id_)
    assert (ok, message) == (True, None)
    return order


# ---- class surface ----

VIEWS = {
    "Order": lambda c: buy(c, "o"),
    "Position": lambda c: c.symbols[BTC].position,
    "DirectionPosition": lambda c: c.symbols[BTC].position.long,
    "Symbol": lambda c: c.symbols[BTC],
    "Volume": lambda c: c.cash,
    "OrderMap": lambda c: orders_of(c),
    "OrderMapKeysIterable": lambda c: orders_of(c).keys(),
    "OrderMapValuesIterable": lambda c: orders_of(c).values(),
    "OrderMapItemsIterable": lambda c: orders_of(c).items(),
    "SymbolMap": lambda c: c.symbols,
    "SymbolMapKeysIterable": lambda c: c.symbols.keys(),
    "SymbolMapValuesIterable": lambda c: c.symbols.values(),
    "SymbolMapItemsIterable": lambda c: c.symbols.items(),
}
MODULE_CLASSES = {"Order", "Position", "DirectionPosition", "Symbol", "Volume"}


@pytest.mark.parametrize("name", VIEWS)
def test_view_classes(context, name):
    instance = VIEWS[name](context)
    cls = type(instance)
    assert (cls.__module__, cls.__name__, cls.__qualname__) == ("builtins", name, name)
    assert (getattr(core, name, None) is cls) == (name in MODULE_CLASSES)
    # An order says what it is (its line is checked with the order kinds); the other views keep Python's default.
    assert repr(instance).startswith("Order(limit " if name == "Order" else f"<builtins.{name} object at ")
    with pytest.raises(TypeError) as error:
        cls()
    assert str(error.value) == f"No constructor defined for {name}"
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    with pytest.raises(AttributeError):
        instance.anything = 1
    with pytest.raises(TypeError):
        weakref.ref(instance)


PROPERTIES = {
    Order: ["id", "code", "direction", "side", "status", "size", "price", "deal_size", "deal_price", "deal_fee",
            "frozen_cash", "frozen_margin", "remark", "create_time", "update_time", "kind", "trigger", "triggered", "oco",
            "liquidation"],
    Position: ["code", "lever", "long", "short", "orders", "pnl", "frozen_cash", "frozen_margin"],
    DirectionPosition: ["code", "direction", "size", "price", "pnl", "frozen_margin", "funding"],
    Symbol: ["code", "maker", "taker", "last_price", "position"],
}


@pytest.mark.parametrize("cls", PROPERTIES)
def test_view_properties_are_exactly_these_and_read_only(context, cls):
    found = sorted(k for k, v in vars(cls).items() if type(v).__name__ == "getset_descriptor")
    assert found == sorted(PROPERTIES[cls])
    assert all(getattr(cls, name).__doc__ is None for name in found)
    instance = {Order: lambda: buy(context, "o"), Position: lambda: context.symbols[BTC].position,
                DirectionPosition: lambda: context.symbols[BTC].position.short,
                Symbol: lambda: context.symbols[BTC]}[cls]()
    for name in found:
        with pytest.raises(AttributeError):
            setattr(instance, name, getattr(instance, name))


@pytest.mark.parametrize("name", ["OrderMap", "SymbolMap"])
def test_map_methods_carry_their_signature(context, name):
    cls = type(VIEWS[name](context))
    for method in ("keys", "values", "items"):
        assert getattr(cls, method).__text_signature__ == "($self)"
        assert getattr(cls, method).__doc__ is None


# ---- Symbol and SymbolMap ----

def test_symbol_properties(context):
    symbol = context.symbols[BTC]
    assert type(symbol) is Symbol
    assert symbol.code == BTC and type(symbol.code) is Codes
    assert (str(symbol.taker), str(symbol.maker)) == ("0.0005", "0.0002")
    assert type(symbol.last_price) is Decimal and symbol.last_price == 0
    assert type(symbol.position) is Position and symbol.position.code == BTC


def test_every_access_makes_a_new_view(context):
    symbols = context.symbols
    assert symbols[BTC] is not symbols[BTC] and symbols[BTC] != symbols[BTC]
    symbol = symbols[BTC]
    assert symbol == symbol and hash(symbol) == hash(symbol)
    assert len({symbols[BTC], symbols[BTC]}) == 2
    assert symbol.position is not symbol.position and symbol.position != symbol.position
    position = symbol.position
    assert position.long is not position.long and position.orders is not position.orders
    assert position.long.size is not position.long.size


def test_symbol_map_lookups(context):
    symbols = context.symbols
    assert len(symbols) == 2
    assert BTC in symbols and HYPE in symbols
    assert Codes.ETH_SWAP not in symbols
    assert symbols[Codes.ETH_SWAP] is None
    assert symbols[HYPE].code == HYPE


@pytest.mark.parametrize(
    "call, given",
    [
        (lambda s: "BTC_SWAP" in s, "str"),
        (lambda s: s[0], "int"),
        (lambda s: s[int(BTC)], "int"),
        (lambda s: Coins.HYPE in s, "Coins"),
        (lambda s: s[None], "NoneType"),
    ],
)
def test_symbol_map_keys_must_be_codes(context, call, given):
    with pytest.raises(TypeError) as error:
        call(context.symbols)
    assert str(error.value) == f"argument 'key': '{given}' object cannot be converted to 'Codes'"


def test_symbol_map_iteration_in_construction_order(make_backtest):
    codes = [Codes.ETH_SWAP, HYPE, Codes.PURR, BTC]
    symbols = make_backtest(symbols=[(code, 0, 0, 1) for code in codes]).context.symbols
    assert list(symbols) == list(symbols.keys()) == codes
    assert [symbol.code for symbol in symbols.values()] == codes
    items = list(symbols.items())
    assert [key for key, _ in items] == codes
    assert all(type(item) is tuple and len(item) == 2 and item[1].code == item[0] for item in items)
    assert all(type(symbol) is Symbol for _, symbol in items)


def test_empty_symbol_map(make_backtest):
    symbols = make_backtest(symbols=[]).context.symbols
    assert len(symbols) == 0 and list(symbols) == [] and list(symbols.items()) == []
    assert symbols[BTC] is None and BTC not in symbols


@pytest.mark.parametrize("make", [iter, lambda s: s.keys(), lambda s: s.values(), lambda s: s.items()])
def test_symbol_map_iterators_stay_exhausted(context, make):
    iterator = make(context.symbols)
    assert iter(iterator) is iterator
    assert len(list(iterator)) == 2
    for _ in range(3):
        with pytest.raises(StopIteration):
            next(iterator)
    assert len(list(make(context.symbols))) == 2


def test_iter_of_the_symbol_map_is_its_keys(context):
    assert type(iter(context.symbols)).__name__ == "SymbolMapKeysIterable"
    keys = context.symbols.keys()
    assert next(keys) == HYPE and next(keys) == BTC


# ---- Position and DirectionPosition ----

@pytest.mark.parametrize("code, lever", [(BTC, "10"), (HYPE, "1")])
def test_position_after_construction(context, code, lever):
    position = context.symbols[code].position
    assert position.code == code and str(position.lever) == lever
    for figure in (position.lever, position.pnl, position.frozen_cash, position.frozen_margin):
        assert type(figure) is Decimal
    assert (position.pnl, position.frozen_cash, position.frozen_margin) == (0, 0, 0)
    assert len(position.orders) == 0 and type(position.orders).__name__ == "OrderMap"
    for side, direction in ((position.long, LONG), (position.short, SHORT)):
        assert type(side) is DirectionPosition
        assert (side.code, side.direction) == (code, direction) and type(side.direction) is Direction
        assert type(side.size) is Volume and volume(side.size) == (0, 0, 0)
        for figure in (side.price, side.pnl, side.frozen_margin, side.funding):
            assert type(figure) is Decimal and figure == 0


def test_views_taken_before_an_order_show_it(context):
    position = context.symbols[BTC].position
    symbol, short, size, orders = context.symbols[BTC], position.short, position.short.size, position.orders
    _, order, _ = context.place_order(BTC, SHORT, SELL, 2, 100, "s")
    assert volume(size) == volume(short.size) == (0, -2, 2)
    assert position.frozen_margin == 20 and position.frozen_cash == 0
    assert list(orders) == ["s"] and len(symbol.position.orders) == 1
    spot = context.symbols[HYPE].position
    context.place_order(HYPE, LONG, BUY, 2, 50)
    assert (spot.frozen_cash, spot.frozen_margin) == (100, 0)


# ---- OrderMap ----

def test_order_map_lookups(context):
    placed = buy(context, "a")
    orders = orders_of(context)
    assert len(orders) == 1 and "a" in orders and "b" not in orders
    found = orders["a"]
    assert type(found) is Order and found.id == "a"
    assert found is not placed and found != placed and orders["a"] is not orders["a"]
    assert orders["b"] is None
    assert orders_of(context, HYPE)["a"] is None


@pytest.mark.parametrize("key", ["a\ud800b", "\udfff", "a\ud800"])
def test_order_map_lookups_of_text_utf8_cannot_carry_find_nothing(context, key):
    buy(context, "a")
    orders = orders_of(context)
    assert (key in orders, orders[key], len(orders), list(orders)) == (False, None, 1, ["a"])


@pytest.mark.parametrize("call", [lambda m: 5 in m, lambda m: m[5], lambda m: m[None], lambda m: m[b"a"]])
def test_order_map_keys_must_be_text(context, call):
    buy(context, "a")
    with pytest.raises(TypeError) as error:
        call(orders_of(context))
    assert str(error.value).startswith("argument 'key': ")


def test_order_map_views_share_one_map(context):
    first, second = orders_of(context), orders_of(context)
    buy(context, "a")
    assert len(first) == len(second) == 1 and list(first) == list(second) == ["a"]


def test_order_map_iteration(context):
    for id_ in "abc":
        buy(context, id_)
    orders = orders_of(context)
    assert list(orders) == list(orders.keys()) == ["a", "b", "c"]
    assert all(type(key) is str for key in orders)
    assert [order.id for order in orders.values()] == ["a", "b", "c"]
    assert all(type(order) is Order for order in orders.values())
    items = list(orders.items())
    assert all(type(item) is tuple and len(item) == 2 for item in items)
    assert [(key, order.id) for key, order in items] == [("a", "a"), ("b", "b"), ("c", "c")]
    assert type(iter(orders)).__name__ == "OrderMapKeysIterable"


def step(iterator):
    """The next element as an id, or None at the end."""
    try:
        value = next(iterator)
    except StopIteration:
        return None
    if isinstance(value, tuple):
        return value[0]
    return value if isinstance(value, str) else value.id


ITERABLES = {"keys": lambda m: m.keys(), "values": lambda m: m.values(), "items": lambda m: m.items()}


@pytest.mark.parametrize("kind", ITERABLES)
@pytest.mark.parametrize("placed, expected", [(1, None), (2, "1"), (3, "1")])
def test_order_map_counter_advances_past_the_end(context, kind, placed, expected):
    iterator = ITERABLES[kind](orders_of(context))
    assert iter(iterator) is iterator
    assert step(iterator) is None
    for index in range(placed):
        buy(context, str(index))
    assert step(iterator) == expected


@pytest.mark.parametrize("kind", ITERABLES)
def test_order_map_iteration_sees_orders_placed_meanwhile(context, kind):
    iterator = ITERABLES[kind](orders_of(context))
    buy(context, "a")
    assert step(iterator) == "a"
    buy(context, "b")
    buy(context, "c")
    assert step(iterator) == "b"
    context.cancel_order(BTC, "a")
    assert step(iterator) is None
    assert step(ITERABLES[kind](orders_of(context))) == "c"
