import gc
import re
from datetime import datetime, timedelta, timezone
from decimal import Decimal

import pytest

from zarn.__core import Backtest, Codes, Coins, Context, Direction, Order, OrderStatus, Side

CST = timezone(timedelta(hours=8))
BTC, HYPE = Codes.BTC_SWAP, Codes.HYPE
LONG, SHORT = Direction.Long, Direction.Short
BUY, SELL = Side.Buy, Side.Sell
VALID = dict(code=BTC, direction=LONG, side=BUY, size=1, price=100, id=None, remark=None)


def place(context, **overrides):
    arguments = {**VALID, **overrides}
    return context.place_order(*arguments.values())


def volume(view):
    return view.total, view.avail, view.frozen


def order_ids(context, code):
    return list(context.symbols[code].position.orders)


def untouched(run):
    """The account as built: nothing frozen, no order, no order hook call."""
    context = run.context
    return (
        volume(context.cash) == (1000, 1000, 0) and volume(context.margin) == (1000, 1000, 0)
        and all(len(symbol.position.orders) == 0 for symbol in context.symbols.values())
        and run.hook_calls("__on_order__") == []
    )


@pytest.fixture
def run(make_backtest):
    return make_backtest()


# ---- arguments ----

@pytest.mark.parametrize(
    "call, pattern",
    [
        (lambda c: c.place_order(1, 2, 3), "missing 2 required positional arguments: 'size' and 'price'"),
        (lambda c: c.place_order(1, 2, 3, 4, 5, 6, 7, 8), "were given"),
        (lambda c: c.place_order(1, 2, 3, 4, 5, code=BTC), "got multiple values for argument 'code'"),
        (lambda c: c.place_order(1, 2, 3, 4, 5, comment="x"), "got an unexpected keyword argument 'comment'"),
        (lambda c: c.cancel_order(1), "missing 1 required positional argument: 'id'"),
        (lambda c: c.cancel_order(1, 2, 3), "were given"),
        (lambda c: c.cancel_order(1, 2, code=BTC), "got multiple values for argument 'code'"),
        (lambda c: c.cancel_order(1, "x", order_id="x"), "got an unexpected keyword argument 'order_id'"),
    ],
)
def test_binding_errors_come_before_conversion(run, call, pattern):
    with pytest.raises(TypeError, match=re.escape(pattern)):
        call(run.context)
    assert untouched(run)


UNENCODABLE = "'utf-8' codec can't encode character '\\ud800' in position 1: surrogates not allowed"

PLACE_CONVERSION_FAILURES = [
    (dict(code=1), TypeError, "argument 'code': 'int' object cannot be converted to 'Codes'"),
    (dict(code=Coins.HYPE), TypeError, "argument 'code': 'Coins' object cannot be converted to 'Codes'"),
    (dict(direction="Long"), TypeError, "argument 'direction': 'str' object cannot be converted to 'Direction'"),
    (dict(direction=BUY), TypeError, "argument 'direction': 'Side' object cannot be converted to 'Direction'"),
    (dict(side=0), TypeError, "argument 'side': 'int' object cannot be converted to 'Side'"),
    (dict(side=LONG), TypeError, "argument 'side': 'Direction' object cannot be converted to 'Side'"),
    (dict(size="abc"), ValueError, "Failed to parse"),
    (dict(size=None), ValueError, "Failed to parse"),
    (dict(price="1,5"), ValueError, "Failed to parse"),
    (dict(price=[1]), ValueError, "Failed to parse"),
    (dict(id=5), TypeError, "argument 'id': 'int' object cannot be converted to 'PyString'"),
    (dict(remark=b"x"), TypeError, "argument 'remark': 'bytes' object cannot be converted to 'PyString'"),
    # In signature order; the first failure is reported.
    (dict(code=1, direction=1), TypeError, "argument 'code': 'int' object cannot be converted to 'Codes'"),
    (dict(direction=1, side=1), TypeError, "argument 'direction': 'int' object cannot be converted to 'Direction'"),
    (dict(side=1, size="abc"), TypeError, "argument 'side': 'int' object cannot be converted to 'Side'"),
    (dict(size="abc", id=5), ValueError, "Failed to parse"),
    (dict(price="abc", remark=5), ValueError, "Failed to parse"),
    (dict(id=5, remark=5), TypeError, "argument 'id': 'int' object cannot be converted to 'PyString'"),
    # Conversion comes before the context's own checks.
    (dict(code=Codes.ETH_SWAP, size="abc"), ValueError, "Failed to parse"),
    (dict(code=HYPE, direction=SHORT, id=1), TypeError,
     "argument 'id': 'int' object cannot be converted to 'PyString'"),
    (dict(size=0, remark=1), TypeError, "argument 'remark': 'int' object cannot be converted to 'PyString'"),
    # Text that UTF-8 cannot carry (a lone surrogate) is refused before anything happens.
    (dict(id="a\ud800b"), ValueError, "argument 'id': " + UNENCODABLE),
    (dict(remark="\udfff"), ValueError,
     "argument 'remark': 'utf-8' codec can't encode character '\\udfff' in position 0: surrogates not allowed"),
    (dict(id="a\ud800b", remark=1), ValueError, "argument 'id': " + UNENCODABLE),
]


@pytest.mark.parametrize("overrides, kind, message", PLACE_CONVERSION_FAILURES)
def test_place_order_conversion_failures(run, overrides, kind, message):
    with pytest.raises(kind) as error:
        place(run.context, **overrides)
    assert type(error.value) is kind and str(error.value) == message
    assert untouched(run)


@pytest.mark.parametrize(
    "code, id_, message",
    [
        ("BTC_SWAP", "x", "argument 'code': 'str' object cannot be converted to 'Codes'"),
        (BTC, None, "argument 'id': 'NoneType' object cannot be converted to 'PyString'"),
        (BTC, 7, "argument 'id': 'int' object cannot be converted to 'PyString'"),
        (1, None, "argument 'code': 'int' object cannot be converted to 'Codes'"),
        (Codes.ETH_SWAP, None, "argument 'id': 'NoneType' object cannot be converted to 'PyString'"),
    ],
)
def test_cancel_order_conversion_failures(run, code, id_, message):
    with pytest.raises(TypeError) as error:
        run.context.cancel_order(code, id_)
    assert str(error.value) == message
    assert untouched(run)


def test_cancel_order_refuses_an_id_that_utf8_cannot_carry(run):
    place(run.context, id="a")
    with pytest.raises(ValueError) as error:
        run.context.cancel_order(BTC, "a\ud800b")
    assert type(error.value) is ValueError and str(error.value) == "argument 'id': " + UNENCODABLE
    assert isinstance(error.value.__cause__, UnicodeEncodeError)
    assert order_ids(run.context, BTC) == ["a"] and len(run.hook_calls("__on_order__")) == 1


def test_arguments_by_name(run):
    ok, order, _ = run.context.place_order(remark="r", id="named", price=100, size=1, side=BUY, direction=LONG,
                                           code=BTC)
    assert ok and (order.id, order.remark) == ("named", "r")
    assert run.context.cancel_order(id="named", code=BTC) == (True, None)


@pytest.mark.parametrize(
    "value, text",
    [
        (3, "3"), ("3", "3"), (3.0, "3.0"), (Decimal("3"), "3"), (Decimal("3.000"), "3.000"), (Decimal("1E+1"), "10"),
        (1e-05, "0.00001"), ("2.5E-3", "0.0025"), ("4e1", "40"),
    ],
)
def test_size_and_price_conversion(run, value, text):
    _, order, _ = place(run.context, size=value, price=value)
    assert (str(order.size), str(order.price)) == (text, text)


# ---- the context's own checks ----

CONTEXT_FAILURES = [
    (dict(code=Codes.ETH_SWAP), "交易对不存在: ETH_SWAP"),
    (dict(code=Codes.HFUN, direction=SHORT, size=0), "交易对不存在: HFUN"),
    (dict(code=HYPE, direction=SHORT, side=SELL), "现货不支持做空. 交易对: HYPE"),
    (dict(code=HYPE, direction=SHORT, side=BUY, size=0, price=-1), "现货不支持做空. 交易对: HYPE"),
    (dict(size=0, price="100.50"), "参数错误. 交易对: BTC_SWAP, 数量: 0, 价格: 100.50"),
    (dict(size="-1"), "参数错误. 交易对: BTC_SWAP, 数量: -1, 价格: 100"),
    (dict(size="0.000"), "参数错误. 交易对: BTC_SWAP, 数量: 0.000, 价格: 100"),
    (dict(price=0), "参数错误. 交易对: BTC_SWAP, 数量: 1, 价格: 0"),
    (dict(code=HYPE, side=SELL, price="-0.5"), "参数错误. 交易对: HYPE, 数量: 1, 价格: -0.5"),
    (dict(size=-2, price=-3.25), "参数错误. 交易对: BTC_SWAP, 数量: -2, 价格: -3.25"),
]


@pytest.mark.parametrize("overrides, message", CONTEXT_FAILURES)
def test_place_order_context_checks_in_order(run, overrides, message):
    with pytest.raises(RuntimeError) as error:
        place(run.context, **overrides)
    assert type(error.value) is RuntimeError and str(error.value) == message
    assert untouched(run)


@pytest.mark.parametrize("overrides", [dict(size=Decimal("-0")), dict(price=Decimal("-0.00"))])
def test_negative_zero_is_not_positive(run, overrides):
    with pytest.raises(RuntimeError, match="^参数错误. 交易对: BTC_SWAP, 数量: "):
        place(run.context, **overrides)
    assert untouched(run)


def test_cancel_order_outside_the_run(run):
    with pytest.raises(RuntimeError) as error:
        run.context.cancel_order(Codes.ETH_SWAP, "x")
    assert str(error.value) == "交易对不存在: ETH_SWAP"


# ---- refusals by the account ----

def lever(value):
    return [(HYPE, "0.0004", "0.0001", 1), (BTC, "0.0005", "0.0002", value)]


REFUSALS = [
    (dict(cash="999.99"), (HYPE, LONG, BUY, "10", "100.00"),
     "资金不足. 交易对: HYPE, 数量: 10, 可用资金: 999.99, 所需资金: 1000.00"),
    (dict(), (HYPE, LONG, BUY, "10", "100.01"), "资金不足. 交易对: HYPE, 数量: 10, 可用资金: 1000, 所需资金: 1000.10"),
    (dict(), (HYPE, LONG, BUY, "0.5", "2000.002"),
     "资金不足. 交易对: HYPE, 数量: 0.5, 可用资金: 1000, 所需资金: 1000.0010"),
    (dict(), (HYPE, LONG, SELL, 1, 50), "持仓不足. 交易对: HYPE, 数量: 1, 可用持仓: 0"),
    (dict(), (HYPE, LONG, SELL, "0.001", 50), "持仓不足. 交易对: HYPE, 数量: 0.001, 可用持仓: 0"),
    (dict(symbols=lever(5), margin="39.99"), (BTC, LONG, BUY, 2, 100),
     "保证金不足. 交易对: BTC_SWAP, 数量: 2, 可用保证金: 39.99, 所需保证金: 40"),
    (dict(symbols=lever(5), margin="39.99"), (BTC, SHORT, SELL, 2, 100),
     "保证金不足. 交易对: BTC_SWAP, 数量: 2, 可用保证金: 39.99, 所需保证金: 40"),
    (dict(), (BTC, LONG, BUY, "0.25", "43567.8"),
     "保证金不足. 交易对: BTC_SWAP, 数量: 0.25, 可用保证金: 1000, 所需保证金: 1089.195"),
    (dict(symbols=lever(8), margin="12.4"), (BTC, SHORT, SELL, 1, 100),
     "保证金不足. 交易对: BTC_SWAP, 数量: 1, 可用保证金: 12.4, 所需保证金: 12.5"),
    (dict(), (BTC, LONG, SELL, 1, 100), "持仓不足. 交易对: BTC_SWAP, 数量: 1, 可用持仓: 0"),
    (dict(), (BTC, SHORT, BUY, "0.5", 100), "持仓不足. 交易对: BTC_SWAP, 数量: 0.5, 可用持仓: 0"),
    (dict(), (BTC, LONG, SELL, 2**70, 100), "持仓不足. 交易对: BTC_SWAP, 数量: 1180591620717411303424, 可用持仓: 0"),
]


@pytest.mark.parametrize("overrides, order, message", REFUSALS)
def test_refusals_name_the_figures_in_their_own_scale(make_backtest, overrides, order, message):
    run = make_backtest(**overrides)
    context = run.context
    before = volume(context.cash), volume(context.margin)
    result = context.place_order(*order)
    assert result == (False, None, message)
    assert result[0] is False
    assert (volume(context.cash), volume(context.margin)) == before
    assert all(len(symbol.position.orders) == 0 for symbol in context.symbols.values())
    assert run.hook_calls("__on_order__") == []


@pytest.mark.parametrize(
    "first, second, message",
    [
        ((HYPE, LONG, BUY, 2, 50), (HYPE, LONG, SELL, 1, 60), "持仓不足. 交易对: HYPE, 数量: 1, 可用持仓: -2"),
        ((HYPE, LONG, BUY, 2, 50), (HYPE, LONG, BUY, 10, "90.01"),
         "资金不足. 交易对: HYPE, 数量: 10, 可用资金: 900, 所需资金: 900.10"),
        ((BTC, LONG, BUY, "0.5", 100), (BTC, LONG, SELL, "0.1", 100),
         "持仓不足. 交易对: BTC_SWAP, 数量: 0.1, 可用持仓: -0.5"),
        ((BTC, LONG, BUY, "0.5", 100), (BTC, SHORT, BUY, "0.1", 100),
         "持仓不足. 交易对: BTC_SWAP, 数量: 0.1, 可用持仓: 0"),
        ((BTC, SHORT, SELL, "0.3", 100), (BTC, SHORT, BUY, "0.1", 100),
         "持仓不足. 交易对: BTC_SWAP, 数量: 0.1, 可用持仓: -0.3"),
        ((BTC, LONG, BUY, 1, 100), (BTC, SHORT, SELL, 1, 9910),
         "保证金不足. 交易对: BTC_SWAP, 数量: 1, 可用保证金: 990, 所需保证金: 991"),
    ],
)
def test_checks_use_the_figures_of_the_last_refresh(run, first, second, message):
    assert run.context.place_order(*first)[0] is True
    assert run.context.place_order(*second) == (False, None, message)
    assert len(run.hook_calls("__on_order__")) == 1


@pytest.mark.parametrize(
    "overrides, order",
    [
        (dict(cash="1000.00"), (HYPE, LONG, BUY, 10, "100.000")),
        (dict(symbols=lever(5), margin=40), (BTC, LONG, BUY, 2, 100)),
        (dict(symbols=lever(5), margin="40.0"), (BTC, SHORT, SELL, "2.0", 100)),
    ],
)
def test_equality_passes(make_backtest, overrides, order):
    context = make_backtest(**overrides).context
    assert context.place_order(*order)[0] is True
    assert context.cash.avail == 0 or context.margin.avail == 0


# ---- acceptance ----

def account(context, code, order):
    position = context.symbols[code].position
    return dict(
        order=(order.frozen_cash, order.frozen_margin),
        position=(position.frozen_cash, position.frozen_margin),
        cash=volume(context.cash),
        margin=volume(context.margin),
        long=volume(position.long.size),
        short=volume(position.short.size),
    )


@pytest.mark.parametrize(
    "request_, expected",
    [
        ((HYPE, LONG, BUY, "2", "50"),
         dict(order=(100, 0), position=(100, 0), cash=(1000, 900, 100), margin=(1000, 1000, 0),
              long=(0, -2, 2), short=(0, 0, 0))),
        ((BTC, LONG, BUY, "0.01", "43567.8"),
         dict(order=(0, Decimal("43.5678")), position=(0, Decimal("43.5678")), cash=(1000, 1000, 0),
              margin=(1000, Decimal("956.4322"), Decimal("43.5678")), long=(0, Decimal("-0.01"), Decimal("0.01")),
              short=(0, 0, 0))),
        ((BTC, SHORT, SELL, "3", "100"),
         dict(order=(0, 30), position=(0, 30), cash=(1000, 1000, 0), margin=(1000, 970, 30), long=(0, 0, 0),
              short=(0, -3, 3))),
    ],
)
def test_accepted_order_is_counted_by_the_refresh(run, request_, expected):
    ok, order, message = run.context.place_order(*request_)
    assert (ok, message) == (True, None)
    assert account(run.context, request_[0], order) == expected


def test_orders_of_both_markets_are_counted_apart(run):
    context = run.context
    _, spot, _ = context.place_order(HYPE, LONG, BUY, 2, 50)
    _, swap, _ = context.place_order(BTC, LONG, BUY, 1, 200)
    _, more, _ = context.place_order(HYPE, LONG, BUY, 1, 30)
    assert account(context, HYPE, spot)["position"] == (130, 0)
    assert (more.frozen_cash, spot.frozen_cash) == (30, 100)
    assert account(context, BTC, swap) == dict(
        order=(0, 20), position=(0, 20), cash=(1000, 870, 130), margin=(1000, 980, 20), long=(0, -1, 1),
        short=(0, 0, 0),
    )
    assert volume(context.symbols[HYPE].position.long.size) == (0, -3, 3)


def test_order_fields(run):
    context = run.context
    ok, order, message = context.place_order(BTC, LONG, BUY, "0.01", "43567.8", id="my-id", remark="start-up")
    assert (ok, message) == (True, None) and type(order) is Order
    assert (order.id, order.code, order.direction, order.side) == ("my-id", BTC, LONG, BUY)
    assert order.status == OrderStatus.New and type(order.status) is OrderStatus
    assert (str(order.size), str(order.price)) == ("0.01", "43567.8")
    for figure in (order.deal_size, order.deal_price, order.deal_fee, order.frozen_cash, order.frozen_margin):
        assert type(figure) is Decimal
    assert (order.deal_size, order.deal_price, order.deal_fee, order.frozen_cash) == (0, 0, 0, 0)
    assert order.remark == "start-up"
    assert order.create_time == order.update_time == context.time == run.backtest.begin
    assert order.create_time == datetime(2024, 1, 1, tzinfo=CST) and type(order.create_time.tzinfo) is timezone


@pytest.mark.parametrize("remark", [None, "", "备注"])
def test_remark_is_kept(run, remark):
    assert place(run.context, remark=remark)[1].remark == remark


def test_given_ids_are_kept_as_they_are(run):
    for id_ in ("", "A b/c", "订单"):
        assert place(run.context, id=id_)[1].id == id_
    assert order_ids(run.context, BTC) == ["", "A b/c", "订单"]


def test_generated_ids_increase_across_new_id_calls(run):
    context = run.context
    before = Context.new_id()
    first = place(context)[1].id
    between = context.new_id()
    second = place(context)[1].id
    assert all(re.fullmatch(r"[0-9a-f]{32}", i) and i[12] == "7" for i in (first, second))
    assert before < first < between < second
    assert order_ids(context, BTC) == [first, second]


def test_same_id_replaces_the_order_in_its_place(run):
    context = run.context
    for id_ in ("a", "x", "b"):
        context.place_order(HYPE, LONG, BUY, 1, 10, id_)
    old = context.symbols[HYPE].position.orders["x"]
    ok, new, _ = context.place_order(HYPE, LONG, BUY, 2, 10, "x")
    orders = context.symbols[HYPE].position.orders
    assert ok and len(orders) == 3 and list(orders) == ["a", "x", "b"]
    assert orders["x"].size == 2 and new.size == 2
    assert old.status == OrderStatus.New and old.size == 1
    assert volume(context.cash) == (1000, 960, 40)


def test_same_id_in_another_instrument_is_another_order(run):
    context = run.context
    place(context, id="x")
    place(context, code=HYPE, id="x")
    assert order_ids(context, BTC) == ["x"] and order_ids(context, HYPE) == ["x"]


# ---- cancellation ----

def test_cancel_removes_by_moving_the_last_order_into_the_gap(run):
    context = run.context
    for id_ in "ABCD":
        place(context, id=id_)
    steps = [("A", list("DBC")), ("C", list("DB")), ("D", ["B"]), ("B", [])]
    for id_, remaining in steps:
        assert context.cancel_order(BTC, id_) == (True, None)
        assert order_ids(context, BTC) == remaining


def test_cancelled_order_keeps_its_frozen_figures_but_is_no_longer_counted(run):
    context = run.context
    _, spot, _ = context.place_order(HYPE, LONG, BUY, 2, 50)
    _, swap, _ = context.place_order(BTC, SHORT, SELL, 3, 100)
    assert context.cancel_order(HYPE, spot.id) == (True, None)
    assert context.cancel_order(BTC, swap.id) == (True, None)
    assert (spot.status, swap.status) == (OrderStatus.Cancel, OrderStatus.Cancel)
    assert (spot.frozen_cash, swap.frozen_margin) == (100, 30)
    assert volume(context.cash) == (1000, 1000, 0) and volume(context.margin) == (1000, 1000, 0)
    position = context.symbols[HYPE].position
    assert (position.frozen_cash, volume(position.long.size)) == (0, (0, 0, 0))
    assert volume(context.symbols[BTC].position.short.size) == (0, 0, 0)


@pytest.mark.parametrize(
    "code, id_, message",
    [
        (BTC, "nope", "订单不存在. 交易对: BTC_SWAP, 订单id: nope"),
        (BTC, "", "订单不存在. 交易对: BTC_SWAP, 订单id: "),
        (HYPE, "placed", "订单不存在. 交易对: HYPE, 订单id: placed"),
    ],
)
def test_cancel_of_an_unknown_id(run, code, id_, message):
    context = run.context
    place(context, id="placed")
    result = context.cancel_order(code, id_)
    assert result == (False, message) and result[0] is False
    assert order_ids(context, BTC) == ["placed"]
    assert len(run.hook_calls("__on_order__")) == 1


def test_second_cancel_of_the_same_id_is_refused(run):
    context = run.context
    place(context, id="once")
    assert context.cancel_order(BTC, "once") == (True, None)
    assert context.cancel_order(BTC, "once") == (False, "订单不存在. 交易对: BTC_SWAP, 订单id: once")
    assert len(run.hook_calls("__on_order__")) == 2


# ---- the order hook ----

def snapshot(self, order):
    """Records what the hook sees when it is called."""
    self.seen.append((order.id, order.status, self.context.cash.frozen, len(self.context.symbols[order.code]
                                                                              .position.orders)))


def test_order_hook_sees_each_placement_and_cancel_after_the_refresh(make_backtest, recording_strategy):
    strategy = recording_strategy(__on_order__=snapshot)
    strategy.seen = []
    run = make_backtest(strategy=strategy)
    context = run.context
    _, order, _ = context.place_order(HYPE, LONG, BUY, 2, 50, "a")
    context.place_order(HYPE, LONG, BUY, 1000, 50, "refused")
    context.cancel_order(HYPE, "a")
    context.cancel_order(HYPE, "a")
    assert strategy.seen == [("a", OrderStatus.New, 100, 1), ("a", OrderStatus.Cancel, 0, 0)]
    (placed,), (cancelled,) = run.hook_calls("__on_order__")
    assert type(placed) is Order and placed is not order and placed != order
    assert placed.status == cancelled.status == order.status == OrderStatus.Cancel


def test_order_hook_may_place_an_order_that_is_reported_first(make_backtest, recording_strategy):
    trace = []

    def nested(self, order):
        trace.append(("enter", order.id))
        if order.id == "outer":
            trace.append(("inner result", self.context.place_order(BTC, LONG, BUY, 1, 100, "inner")[0]))
        trace.append(("leave", order.id))

    run = make_backtest(strategy=recording_strategy(__on_order__=nested))
    ok, order, _ = run.context.place_order(BTC, LONG, BUY, 1, 100, "outer")
    assert ok and order.id == "outer"
    assert trace == [("enter", "outer"), ("enter", "inner"), ("leave", "inner"), ("inner result", True),
                     ("leave", "outer")]
    assert order_ids(run.context, BTC) == ["outer", "inner"]
    assert volume(run.context.margin) == (1000, 980, 20)


def test_order_hook_may_cancel_the_order_it_is_told_about(make_backtest, recording_strategy):
    def cancel_new(self, order):
        if order.status == OrderStatus.New:
            assert self.context.cancel_order(order.code, order.id) == (True, None)

    run = make_backtest(strategy=recording_strategy(__on_order__=cancel_new))
    ok, order, message = run.context.place_order(HYPE, LONG, BUY, 2, 50)
    assert (ok, message) == (True, None) and order.status == OrderStatus.Cancel
    assert [args[0].status for args in run.hook_calls("__on_order__")] == [OrderStatus.Cancel] * 2
    assert order_ids(run.context, HYPE) == [] and volume(run.context.cash) == (1000, 1000, 0)


def test_order_hook_exception_reaches_the_caller_with_the_order_placed(make_backtest, recording_strategy):
    raised = OverflowError("hook failed")

    def fail(self, order):
        raise raised

    run = make_backtest(strategy=recording_strategy(__on_order__=fail))
    context = run.context
    with pytest.raises(OverflowError) as error:
        context.place_order(HYPE, LONG, BUY, 2, 50, "kept")
    assert error.value is raised
    assert order_ids(context, HYPE) == ["kept"] and volume(context.cash) == (1000, 900, 100)
    assert len(run.hook_calls("__on_order__")) == 1
    kept = context.symbols[HYPE].position.orders["kept"]
    with pytest.raises(OverflowError) as error:
        context.cancel_order(HYPE, "kept")
    assert error.value is raised
    assert kept.status == OrderStatus.Cancel and order_ids(context, HYPE) == []
    assert volume(context.cash) == (1000, 1000, 0)
    assert len(run.hook_calls("__on_order__")) == 2


@pytest.mark.parametrize("hook", [None, lambda self: None, lambda self, order, extra: None])
def test_order_hook_that_cannot_take_the_order_fails_at_its_first_call(make_backtest, recording_strategy, hook):
    strategy = type("Odd", (recording_strategy(),), {"__on_order__": hook})
    run = make_backtest(strategy=strategy)
    with pytest.raises(TypeError):
        run.context.place_order(BTC, LONG, BUY, 1, 100, "placed")
    assert order_ids(run.context, BTC) == ["placed"]


@pytest.mark.parametrize("result", [False, "ignored", 0, NotImplemented])
def test_order_hook_result_is_ignored(make_backtest, recording_strategy, result):
    run = make_backtest(strategy=recording_strategy(__on_order__=lambda self, order: result))
    ok, order, message = run.context.place_order(BTC, LONG, BUY, 1, 100)
    assert (ok, message) == (True, None) and type(order) is Order
    assert run.context.cancel_order(BTC, order.id) == (True, None)


def test_order_hook_stored_on_the_instance_gets_only_the_order(make_backtest, recording_strategy):
    seen = []

    class Instance(recording_strategy()):
        def __init__(self):
            super().__init__()
            self.__on_order__ = lambda *args: seen.append(args)

    run = make_backtest(strategy=Instance)
    _, order, _ = run.context.place_order(BTC, LONG, BUY, 1, 100)
    assert len(seen) == 1 and len(seen[0]) == 1 and seen[0][0].id == order.id


def test_orders_may_be_placed_from_the_start_up_hooks(make_backtest, recording_strategy):
    def buy(self, *args):
        assert self.context.place_order(HYPE, LONG, BUY, 1, 10)[0] is True

    strategy = recording_strategy(__on_inject_context__=buy, __on_init__=buy)
    run = make_backtest(strategy=strategy)
    assert [name for name, _ in strategy.events] == [
        "__on_inject_context__", "__on_order__", "__on_inject_backtest__", "__on_init__", "__on_order__",
    ]
    assert volume(run.context.cash) == (1000, 980, 20)


def test_order_hook_failing_during_init_fails_the_construction(make_backtest, recording_strategy):
    raised = ZeroDivisionError("during init")

    def fail(self, order):
        raise raised

    def buy(self, params):
        self.context.place_order(HYPE, LONG, BUY, 1, 10)

    with pytest.raises(ZeroDivisionError) as error:
        make_backtest(strategy=recording_strategy(__on_init__=buy, __on_order__=fail))
    assert error.value is raised


# ---- lifetime ----

def test_context_keeps_the_engine_after_the_backtest_object_is_gone(make_backtest):
    run = make_backtest()
    context, strategy_class = run.context, run.strategy_class
    del run
    gc.collect()
    ok, order, _ = context.place_order(HYPE, LONG, BUY, 2, 50)
    assert ok and volume(context.cash) == (1000, 900, 100)
    assert [args[0].id for hook, args in strategy_class.events if hook == "__on_order__"] == [order.id]


def test_views_outlive_everything_else(make_backtest):
    run = make_backtest()
    _, order, _ = run.context.place_order(HYPE, LONG, BUY, 2, 50, "kept")
    position = run.context.symbols[HYPE].position
    cash, orders, side = run.context.cash, position.orders, position.long
    del position
    run.strategy_class.events.clear()
    run.strategy_class.instances.clear()
    del run
    gc.collect()
    assert volume(cash) == (1000, 900, 100)
    assert list(orders) == ["kept"] and orders["kept"].size == 2
    assert (order.id, order.frozen_cash) == ("kept", 100) and volume(side.size) == (0, -2, 2)


def test_backtests_are_independent(make_backtest):
    first, second = make_backtest(), make_backtest(cash=10)
    first.context.place_order(HYPE, LONG, BUY, 2, 50, "same")
    assert second.context.place_order(HYPE, LONG, BUY, 2, 50, "same")[2] == (
        "资金不足. 交易对: HYPE, 数量: 2, 可用资金: 10, 所需资金: 100"
    )
    assert volume(second.context.cash) == (10, 10, 0) and order_ids(second.context, HYPE) == []
    assert volume(first.context.cash) == (1000, 900, 100)
    assert len(first.hook_calls("__on_order__")) == 1 and second.hook_calls("__on_order__") == []


# ---- reducing orders already resting ----

@pytest.mark.parametrize("code, lever", [(HYPE, 1), (BTC, 10)])
def test_resting_reducing_orders_count_against_the_available_size(candle_files, recording_strategy, code, lever):
    candle_files.write(code, "2024-01-01 00:00", [100.0, 100.0, 100.0])
    results = []

    def buy(self, params):
        self.context.place_order(code, LONG, BUY, 2, 200)

    def reduce_after_the_fill(self, side):
        context = self.context
        results.append(context.place_order(code, LONG, SELL, "1.5", 1000, "rest")[0])
        results.append(context.place_order(code, LONG, SELL, 1, 1000))
        results.append(volume(side.size))
        results.append(context.place_order(code, LONG, SELL, "0.5", 1000)[0])
        context.cancel_order(code, "rest")
        results.append(context.place_order(code, LONG, SELL, 1, 1000)[0])

    strategy = recording_strategy(__on_init__=buy, __on_position__=reduce_after_the_fill)
    backtest = Backtest(strategy, None, "2024-01-01 00:00", "2024-01-01 00:02", [(code, 0, 0, lever)], history_size=0)
    backtest.launche()
    assert results == [
        True,
        (False, None, f"持仓不足. 交易对: {code}, 数量: 1, 可用持仓: 0.5"),
        (2, 2, 0),
        True,
        True,
    ]
