"""Liquidation: an account below its maintenance margin has every swap order cancelled and every swap side closed
at the minute's opening price as taker; a shortfall below zero margin is taken off the account and reported."""

from decimal import Decimal

import pytest

from zarn.__core import Codes, Direction, LogLevel, OrderStatus, Side

BTC, ETH, HYPE = Codes.BTC_SWAP, Codes.ETH_SWAP, Codes.HYPE
LONG, SHORT, BUY, SELL = Direction.Long, Direction.Short, Side.Buy, Side.Sell
SYMBOLS = [(BTC, "0.0005", "0.0002", 10)]


@pytest.fixture
def walk(candle_files, make_backtest, recording_strategy):
    """A run over `prices` (BTC_SWAP opening prices a minute apart from 00:00) with margin 200 and no cash, whose
    strategy places `orders` from __on_init__ (they fill or rest from the first step) and `then` at the first tick
    (each the arguments of place_order, or a method name and its arguments), and notes every order it hears of with
    its status."""

    def run(prices, orders, *, then=(), symbols=SYMBOLS, others=None, **keywords):
        candle_files.write(BTC, "2024-01-01 00:00", prices)
        for code, opens in (others or {}).items():
            candle_files.write(code, "2024-01-01 00:00", opens)

        def place(self, placed):
            for order in placed:
                method, arguments = (order[0], order[1:]) if isinstance(order[0], str) else ("place_order", order)
                ok, _, message = getattr(self.context, method)(*arguments)
                assert ok, message

        def tick(self):
            if self.context.time.minute == 0:
                place(self, then)

        def order_hook(self, order):
            self.__dict__.setdefault("heard", []).append(
                (self.context.time.strftime("%H:%M"), order.id, order.status, order.liquidation))

        run = make_backtest(strategy=recording_strategy(__on_init__=lambda self, params: place(self, orders),
                                                        __on_backtest_tick__=tick, __on_order__=order_hook),
                            begin="2024-01-01 00:00", end=f"2024-01-01 00:{len(prices) - 1:02d}", symbols=symbols,
                            cash=0, margin=200, history_size=0, **keywords)
        run.backtest.launche()
        return run

    return run


WALK = [1000.0, 950.0, 900.0, 890.0, 889.0, 880.0]
# A long of 1 at 1000 (fee 0.5, margin 199.5); once it is held, a sell resting at 1100, a buy resting at 500 and a
# buy stop waiting for 1200.
HELD = [(BTC, LONG, BUY, 1, 1000)]
RESTING = [(BTC, LONG, SELL, 1, 1100), (BTC, LONG, BUY, 1, 500), ("place_stop_order", BTC, LONG, BUY, 1, 1200)]


def fills(run):
    """The filled orders the strategy heard of, in the order of their fills (an order view shows its current
    status, so each is taken once, from its last call)."""
    last = {args[0].id: args[0] for args in run.hook_calls("__on_order__")}
    completed = [args[0].id for args in run.hook_calls("__on_order__") if args[0].status == OrderStatus.Complete]
    return [last[id] for id in dict.fromkeys(completed)]


def test_a_long_walked_down_is_liquidated_at_the_first_open_below_maintenance(walk, capfd):
    run = walk(WALK, HELD, then=RESTING, liquidation=True, maintenance={BTC: Decimal("0.1")})
    # Value = 199.5 + (P - 1000) against 0.1 * P: at 890, 89.5 >= 89; at 889, 88.5 < 88.9.
    opened, closed = fills(run)
    assert opened.liquidation is False
    assert (closed.liquidation, closed.kind, closed.direction, closed.side) == (True, "market", LONG, SELL)
    assert (closed.deal_price, closed.deal_size, closed.deal_fee) == (889, 1, Decimal("0.4445"))
    assert repr(closed) == f"Order(market Sell Long BTC_SWAP 1, Complete 1 @ 889, liquidation, id={closed.id!r})"
    # 199.5 - 111 realised - 0.4445 taker fee
    context = run.context
    assert context.margin.total == Decimal("88.0555") and context.margin.avail == Decimal("88.0555")
    assert context.get_equity() - 200 == Decimal("-111.9445")  # the fees 0.5 + 0.4445 and the loss of 111
    assert (context.liquidations, context.shortfall) == (1, 0)
    long = context.symbols[BTC].position.long
    assert (long.size.total, long.price) == (0, 0)
    # The resting orders and the waiting stop were cancelled at 00:04, before the closing fill's hooks.
    heard = run.strategy.heard
    assert [(time, status, liquidation) for time, _, status, liquidation in heard[-4:]] == [
        ("00:04", OrderStatus.Cancel, False)] * 3 + [("00:04", OrderStatus.Complete, True)]
    assert len(context.symbols[BTC].position.orders) == 0
    warn = [line for line in capfd.readouterr().out.splitlines() if "强制平仓" in line]
    assert warn == ["2024-01-01 00:04:00 📊🐲🚨 - 强制平仓. 账户价值: 88.5000, 维持保证金: 88.9, 撤销订单: 3, "
                    "平仓: [交易对: BTC_SWAP, 方向: Long, 数量: 1, 价格: 889, 手续费: 0.4445]"]


@pytest.mark.parametrize("price, liquidated", [
    # Value 199.5 + (P - 1000) against 0.1 * P: at 889.444444444445, 88.944444444445 against 88.9444444444445, half
    # a unit of the twelfth decimal above; at 889.444444444444, 88.944444444444 against 88.9444444444444, below. A
    # check estimated in doubles from the open cannot tell these apart; the exact figures must.
    (889.444444444445, False),
    (889.444444444444, True),
])
def test_an_account_a_hair_from_its_maintenance_margin_is_judged_by_the_exact_figures(walk, price, liquidated):
    run = walk([1000.0, price], HELD, liquidation=True, maintenance={BTC: Decimal("0.1")})
    context = run.context
    assert context.liquidations == int(liquidated)
    if liquidated:
        # 199.5 - 110.555555555556 realised - 889.444444444444 x 0.0005 taker fee
        assert context.margin.total == Decimal("88.4997222222217780")
    else:
        assert context.margin.total == Decimal("199.5") and context.symbols[BTC].position.long.size.total == 1


def test_the_fill_hooks_of_a_liquidation_come_after_the_account_is_settled(walk):
    run = walk([1000.0, 700.0], HELD, liquidation=True)
    names = [name for name, _ in run.events if name in ("__on_order__", "__on_position__", "__on_margin__")]
    assert names[-3:] == ["__on_order__", "__on_position__", "__on_margin__"]
    assert run.hook_calls("__on_position__")[-1][0].size.total == 0


def test_closing_below_zero_margin_reports_the_shortfall(walk):
    run = walk([1000.0, 700.0, 720.0], HELD, liquidation=True)
    # At 700: 199.5 - 300 - 0.35 = -100.85, which the account does not carry.
    context = run.context
    assert context.margin.total == 0 and context.shortfall == Decimal("100.85") and context.liquidations == 1
    # The trade's net P&L (-300 - 0.5 - 0.35) plus the shortfall is the account's change, -200.
    assert Decimal(-300) - Decimal("0.5") - Decimal("0.35") + context.shortfall == context.get_equity() - 200


def test_the_default_maintenance_rate_is_half_the_initial_margin_at_the_largest_leverage(walk):
    # BTC_SWAP's max_lever is 40, so 1 / 80 = 0.0125: value 199.5 + P - 1000 against 0.0125 * P, below from
    # P < 810.63: 811 holds (10.5 >= 10.1375), 810 falls (9.5 < 10.125).
    run = walk([1000.0, 811.0, 810.0], HELD, liquidation=True)
    (closed,) = [fill for fill in fills(run) if fill.liquidation]
    assert closed.deal_price == 810 and run.context.margin.total == Decimal("9.0950")


def test_cross_margin_counts_every_swap(walk):
    # A short ETH_SWAP of 1 at 100 whose gain as ETH falls to 50 keeps the account above maintenance as BTC falls.
    symbols = SYMBOLS + [(ETH, "0.0005", "0.0002", 10)]
    orders = HELD + [(ETH, SHORT, SELL, 1, 100)]
    run = walk([1000.0, 810.0], orders, symbols=symbols, others={ETH: [100.0, 50.0]}, liquidation=True)
    # Value: 200 - 0.5 - 0.05 + (810 - 1000) + (100 - 50) = 59.45 against 0.0125 * 810 + 0.02 * 50 = 11.125.
    assert run.context.liquidations == 0 and run.context.symbols[BTC].position.long.size.total == 1
    run = walk([1000.0, 810.0], orders, symbols=symbols, others={ETH: [100.0, 160.0]}, liquidation=True)
    # Value: 199.45 - 190 - 60 = -50.55: both sides close, as taker, in instrument order.
    closed = [fill for fill in fills(run) if fill.liquidation]
    assert [(fill.code, fill.direction, fill.side, fill.deal_price) for fill in closed] == [
        (BTC, LONG, SELL, 810), (ETH, SHORT, BUY, 160)]
    # 199.45 - 190 - 0.405 - 60 - 0.08 = -51.035
    assert run.context.margin.total == 0 and run.context.shortfall == Decimal("51.035")


def test_both_sides_of_one_swap_are_closed_and_their_shortfall_taken(walk, capfd):
    run = walk([1000.0, 1000.0, 500.0], [(BTC, LONG, BUY, 1, 1000), (BTC, SHORT, SELL, Decimal("0.5"), 1000)],
               liquidation=True)
    # Fees 0.5 + 0.25: 199.25. At 500 the long loses 500 and the short gains 250: value -50.75 against
    # 0.0125 x 1.5 x 500 = 9.375. Closed at 500 as taker, fees 0.25 and 0.125: 199.25 - 250 - 0.375 = -51.125.
    closed = [fill for fill in fills(run) if fill.liquidation]
    assert [(fill.direction, fill.side, fill.deal_size, fill.deal_fee) for fill in closed] == [
        (LONG, SELL, 1, Decimal("0.2500")), (SHORT, BUY, Decimal("0.5"), Decimal("0.12500"))]
    context = run.context
    assert (context.margin.total, context.shortfall, context.liquidations) == (0, Decimal("51.12500"), 1)
    position = context.symbols[BTC].position
    assert (position.long.size.total, position.short.size.total) == (0, 0)
    (warn,) = [line for line in capfd.readouterr().out.splitlines() if "强制平仓" in line]
    assert warn.endswith("账户价值: -50.75000, 维持保证金: 9.37500, 撤销订单: 0, 平仓: [交易对: BTC_SWAP, 方向: Long, "
                         "数量: 1, 价格: 500, 手续费: 0.2500], [交易对: BTC_SWAP, 方向: Short, 数量: 0.5, 价格: 500, "
                         "手续费: 0.12500], 穿仓亏空: 51.12500")


def test_liquidation_off_lets_the_same_run_go_on(walk):
    run = walk(WALK, HELD, then=RESTING)
    context = run.context
    assert (context.liquidations, context.margin.total) == (0, Decimal("199.5"))
    assert context.symbols[BTC].position.long.pnl == -120 and len(context.symbols[BTC].position.orders) == 3


@pytest.mark.parametrize("keywords, error, message", [
    (dict(funding=1), TypeError, "argument 'funding': 'int' object cannot be converted to 'PyBool'"),
    (dict(liquidation="yes"), TypeError, "argument 'liquidation': 'str' object cannot be converted to 'PyBool'"),
    (dict(maintenance=[(BTC, 1)]), TypeError, "argument 'maintenance': 'list' object cannot be converted to 'PyDict'"),
    (dict(maintenance={"BTC_SWAP": 1}), TypeError, "argument 'maintenance': 'str' object cannot be converted to "
                                                   "'Codes'"),
    (dict(maintenance={BTC: "x"}), ValueError, "Failed to parse"),
    (dict(maintenance={ETH: "0.01"}), RuntimeError, "维持保证金率的交易对不存在: ETH_SWAP"),
    (dict(maintenance={HYPE: "0.01"}), RuntimeError, "现货没有维持保证金率. 交易对: HYPE"),
    (dict(maintenance={BTC: "-0.01"}), RuntimeError, "维持保证金率必须不小于0且小于1. 交易对: BTC_SWAP, 维持保证金率: -0.01"),
    (dict(maintenance={BTC: 1}), RuntimeError, "维持保证金率必须不小于0且小于1. 交易对: BTC_SWAP, 维持保证金率: 1"),
])
def test_the_funding_and_liquidation_keywords_are_checked(make_backtest, keywords, error, message):
    with pytest.raises(error) as raised:
        make_backtest(**keywords)
    assert str(raised.value) == message


def test_the_new_keywords_are_keyword_only(make_backtest, recording_strategy, core):
    with pytest.raises(TypeError, match="takes from 5 to 9 positional arguments but 10 were given"):
        core.Backtest(recording_strategy(), None, "2024-01-01", "2024-01-02", [], 1000, 1000, 0,
                      (LogLevel.Info, LogLevel.Info), True)


def test_a_funding_payment_that_breaches_maintenance_liquidates_in_the_same_minute(walk, candle_files):
    import pyarrow as pa
    from zarn import write_funding

    first = 1704038400  # 2024-01-01 00:00 +08:00
    write_funding(BTC, pa.table({"time": [first, first + 60], "rate": [0.0, 0.1]}), candle_files.root, unit="s")
    run = walk([1000.0] * 3, HELD, funding=True, liquidation=True, maintenance={BTC: Decimal("0.1")})
    # 00:01: the long pays 1 * 1000 * 0.1, leaving 99.5 against 0.1 * 1000; then it closes at 1000 for no move
    # and a 0.5 fee, before matching.
    context = run.context
    assert context.symbols[BTC].position.long.funding == -100
    assert (context.liquidations, context.shortfall, context.margin.total) == (1, 0, Decimal("99.0"))
    at_one = [name for name, args in run.events if name in ("__on_order__", "__on_position__", "__on_margin__")]
    assert at_one[-4:] == ["__on_margin__", "__on_order__", "__on_position__", "__on_margin__"]


@pytest.mark.parametrize("hook", ["__on_order__", "__on_margin__"])
def test_a_hook_that_raises_during_a_liquidation_ends_the_run_with_its_exception(candle_files, make_backtest,
                                                                                 recording_strategy, hook):
    class Boom(Exception):
        pass

    def raise_when_liquidated(self, *args):
        if self.context.liquidations:
            raise Boom(hook)

    candle_files.write(BTC, "2024-01-01 00:00", [1000.0, 700.0, 720.0])
    run = make_backtest(
        strategy=recording_strategy(__on_init__=lambda self, params: self.context.place_order(*HELD[0]),
                                    **{hook: raise_when_liquidated}),
        begin="2024-01-01 00:00", end="2024-01-01 00:02", symbols=SYMBOLS, cash=0, margin=200, history_size=0,
        liquidation=True)
    with pytest.raises(Boom, match=hook):
        run.backtest.launche()
    # The liquidation itself is done: closed, the shortfall taken off, and the run stopped at that minute.
    context = run.context
    assert (context.liquidations, context.shortfall, context.margin.total) == (1, Decimal("100.85"), 0)
    assert context.symbols[BTC].position.long.size.total == 0 and run.backtest.offset == 1


def test_an_order_a_hook_places_as_it_hears_of_a_liquidation_cannot_outlive_the_closed_position(
        candle_files, make_backtest, recording_strategy):
    # A strategy that keeps its take-profit alive: whenever it hears that it was cancelled, it places it again.
    replaced = []

    def keep_take_profit(self, order):
        if order.remark == "tp" and order.status == OrderStatus.Cancel:
            replaced.append(self.context.place_order(BTC, LONG, SELL, 1, 1100, remark="tp"))

    def tick(self):
        if self.context.time.minute == 0:
            assert self.context.place_order(BTC, LONG, SELL, 1, 1100, remark="tp")[0]

    candle_files.write(BTC, "2024-01-01 00:00", [1000.0, 950.0, 700.0, 700.0, 1200.0])
    run = make_backtest(strategy=recording_strategy(__on_init__=lambda self, params: self.context.place_order(*HELD[0]),
                                                    __on_backtest_tick__=tick, __on_order__=keep_take_profit),
                        begin="2024-01-01 00:00", end="2024-01-01 00:04", symbols=SYMBOLS, cash=0, margin=200,
                        history_size=0, liquidation=True)
    run.backtest.launche()
    # At 700 the long of 1 bought at 1000 is closed: 199.5 - 300 - 0.35 = -100.85. The strategy hears of its
    # take-profit's cancellation once nothing is held any more, so placing it again is refused; had it been placed
    # against the position about to close, it would have sold a long of 0 at 1200 and booked 1200 from nothing.
    assert replaced == [(False, None, "持仓不足. 交易对: BTC_SWAP, 数量: 1, 可用持仓: 0")]
    context = run.context
    long = context.symbols[BTC].position.long
    assert (long.size.total, long.price) == (0, 0) and len(context.symbols[BTC].position.orders) == 0
    assert (context.margin.total, context.shortfall, context.liquidations) == (0, Decimal("100.85"), 1)
