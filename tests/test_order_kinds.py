"""Market orders, stops, stop-limits and linked (oco) orders, on small runs whose figures are worked out by hand.

Prices are the minutes' opening prices, one step per price from 2024-01-01 00:00 (+08:00). An order placed from the
tick of minute i is matched from minute i + 1 on; one placed from __on_init__ from minute 0 on."""

from decimal import Decimal

import pytest

from zarn.__core import Codes, Direction, OrderStatus, Side

BTC, HYPE = Codes.BTC_SWAP, Codes.HYPE
LONG, SHORT = Direction.Long, Direction.Short
BUY, SELL = Side.Buy, Side.Sell
NEW, PENDING, COMPLETE, CANCEL = OrderStatus.New, OrderStatus.Pending, OrderStatus.Complete, OrderStatus.Cancel

# (taker, maker, leverage)
RATES = {HYPE: ("0.001", "0.0005", 1), BTC: ("0.0005", "0.0002", 10)}


def limit(*order, **keywords):
    return lambda context: context.place_order(*order, **keywords)


def market(*order, **keywords):
    return lambda context: context.place_market_order(*order, **keywords)


def stop(*order, **keywords):
    return lambda context: context.place_stop_order(*order, **keywords)


def placed_ids(instance):
    return [order.id for order in instance.placed]


class Plan:
    """Places plan["init"] from __on_init__ and plan[i] from the tick of minute i; each entry is a placement that
    must be accepted, or a (placement, key) pair whose order is linked (oco) with the order placed under `key`.
    Notes every order hook call as (id, status, triggered) and, per minute, the ticks' context figures."""

    def __init__(self, plan):
        self.plan = plan

    def hooks(self):
        plan = self.plan

        def place_all(instance, key):
            for entry in plan.get(key, ()):
                ok, order, message = entry(instance.context)
                assert ok, message
                instance.__dict__.setdefault("placed", []).append(order)

        def on_order(instance, order):
            instance.__dict__.setdefault("seen", []).append((order.id, order.status, order.triggered))

        def on_tick(instance):
            minute = sum(1 for name, _ in type(instance).events if name == "__on_backtest_tick__") - 1
            place_all(instance, minute)

        return dict(__on_init__=lambda instance, params: place_all(instance, "init"),
                    __on_backtest_tick__=on_tick, __on_order__=on_order)


@pytest.fixture
def launch(candle_files, make_backtest, recording_strategy):
    def launch(prices, plan, **options):
        steps = len(next(iter(prices.values())))
        for code, opens in prices.items():
            candle_files.write(code, "2024-01-01 00:00", opens)
        run = make_backtest(
            strategy=recording_strategy(**Plan(plan).hooks()), begin="2024-01-01 00:00:00",
            end=f"2024-01-01 00:{steps - 1:02d}:00", symbols=[(code, *RATES[code]) for code in prices],
            history_size=0, **options,
        )
        assert run.backtest.launche() is None
        return run

    return launch


def deal(order):
    return order.status, order.deal_price, order.deal_size, order.deal_fee


def statuses(run, order):
    return [status for id, status, _ in run.strategy.seen if id == order.id]


def held(run, code, direction=LONG):
    position = run.context.symbols[code].position
    side = position.long if direction == LONG else position.short
    return side.size.total, side.price


def warn_lines(out):
    return [line.split(" - ", 1)[1] for line in out.splitlines() if "📊🐲🚨" in line]


# ---- market orders ----

def test_a_market_buy_that_a_limit_at_twice_the_price_cannot_afford_fills_at_the_next_open(launch):
    refused = []

    def try_the_old_way(context):
        refused.append(context.place_order(HYPE, LONG, BUY, 2, 900))  # 2 x 900 = 1800 of 1000 cash
        return context.place_market_order(HYPE, LONG, BUY, 2)

    seen_before_the_fill = []

    def hold_back(context):
        (order,) = context.symbols[HYPE].position.orders.values()
        seen_before_the_fill.append((order.kind, order.price, order.frozen_cash, context.cash.avail))
        return True, order, None

    run = launch({HYPE: [450, 440]}, {0: [try_the_old_way, hold_back]}, cash=1000)
    assert refused == [(False, None, "资金不足. 交易对: HYPE, 数量: 2, 可用资金: 1000, 所需资金: 1800")]
    # Held back at the last price, 450: 900 of the 1000.
    assert seen_before_the_fill == [("market", 450, 900, 100)]
    order = run.strategy.placed[0]
    # Filled whole at minute 1's open, 440, as taker: the fee 2 x 0.001 in coins, the cash 2 x 440.
    assert deal(order) == (COMPLETE, 440, 2, Decimal("0.002"))
    assert (order.kind, order.price, order.frozen_cash) == ("market", 440, 0)
    assert held(run, HYPE) == (Decimal("1.998"), 440)
    assert (run.context.cash.total, run.context.cash.avail, run.context.cash.frozen) == (120, 120, 0)
    assert statuses(run, order) == [NEW, COMPLETE]


HUGE = 10**28  # a size whose value at any of these prices is beyond every Decimal (below 7.9 x 10^28)


@pytest.mark.parametrize("code, plan, opens, line", [
    # 2 x 600 = 1200 of the 1000 cash (100 available and the order's own 900).
    (HYPE, {0: [market(HYPE, LONG, BUY, 2)]}, [450, 600],
     "资金不足, 订单已撤销. 交易对: HYPE, 数量: 2, 可用资金: 1000, 所需资金: 1200, 缺口: 200"),
    # Margin 2 x 5000 / 10 = 1000, and the fee 10000 x 0.0005 = 5, of the 1000 margin (200 and the order's 800).
    (BTC, {0: [market(BTC, LONG, BUY, 2)]}, [4000, 5000],
     "保证金不足, 订单已撤销. 交易对: BTC_SWAP, 数量: 2, 可用保证金: 1000, 所需保证金: 1005.0000, 缺口: 5.0000"),
    # Placed before any price, the market order held back 0 x HUGE = 0; at the open of 450 it would cost 4.5 x 10^30.
    (HYPE, {"init": [market(HYPE, LONG, BUY, HUGE)]}, [450, 450],
     f"资金不足, 订单已撤销. 交易对: HYPE, 数量: {HUGE}, 可用资金: 1000, 所需资金: 超出范围"),
    # The stop asks nothing until 106 triggers it, and would then need 106 x HUGE / 10 of margin.
    (BTC, {"init": [stop(BTC, LONG, BUY, HUGE, 105)]}, [100, 106, 106],
     f"保证金不足, 订单已撤销. 交易对: BTC_SWAP, 数量: {HUGE}, 可用保证金: 1000, 所需保证金: 超出范围"),
])
def test_an_order_the_account_cannot_pay_at_the_fill_is_cancelled_and_moves_nothing(
        launch, capfd, code, plan, opens, line):
    run = launch({code: opens}, plan)
    (placed,) = run.strategy.placed
    assert deal(placed) == (CANCEL, 0, 0, 0)
    assert statuses(run, placed) == [NEW, CANCEL]
    assert warn_lines(capfd.readouterr().out) == [f"{line}, 订单id: {placed.id}"]
    assert held(run, code) == (0, 0) and len(run.context.symbols[code].position.orders) == 0
    for volume in (run.context.cash, run.context.margin):
        assert (volume.total, volume.avail, volume.frozen) == (1000, 1000, 0)


def test_a_market_order_placed_before_any_price_holds_nothing_and_fills_at_the_first_open(launch):
    run = launch({BTC: [100, 100]}, {"init": [market(BTC, SHORT, SELL, 1)]})
    (order,) = run.strategy.placed
    assert deal(order) == (COMPLETE, 100, 1, Decimal("0.05"))
    assert held(run, BTC, SHORT) == (1, 100)


@pytest.mark.parametrize("call, message", [
    (lambda c: c.place_market_order(BTC, LONG, BUY, 0), "参数错误. 交易对: BTC_SWAP, 数量: 0"),
    (lambda c: c.place_market_order(HYPE, SHORT, SELL, 1), "现货不支持做空. 交易对: HYPE"),
    (lambda c: c.place_market_order(Codes.ETH_SWAP, LONG, BUY, 1), "交易对不存在: ETH_SWAP"),
    (lambda c: c.place_stop_order(BTC, LONG, SELL, 1, 0), "参数错误. 交易对: BTC_SWAP, 数量: 1, 触发价格: 0"),
    (lambda c: c.place_stop_order(BTC, LONG, SELL, -1, 95, 94),
     "参数错误. 交易对: BTC_SWAP, 数量: -1, 触发价格: 95, 价格: 94"),
    (lambda c: c.place_stop_order(BTC, LONG, SELL, 1, 95, Decimal("-0")),
     "参数错误. 交易对: BTC_SWAP, 数量: 1, 触发价格: 95, 价格: -0"),
])
def test_the_new_placements_check_their_arguments_as_place_order_does(make_backtest, call, message):
    run = make_backtest(symbols=[(BTC, *RATES[BTC]), (HYPE, *RATES[HYPE])])
    with pytest.raises(RuntimeError) as raised:
        call(run.context)
    assert str(raised.value) == message
    assert all(len(symbol.position.orders) == 0 for _, symbol in run.context.symbols.items())
    assert run.hook_calls("__on_order__") == []


def test_a_market_sell_of_more_than_is_held_is_refused_at_entry(make_backtest):
    run = make_backtest(symbols=[(BTC, *RATES[BTC])])
    assert run.context.place_market_order(BTC, LONG, SELL, 1) == (
        False, None, "持仓不足. 交易对: BTC_SWAP, 数量: 1, 可用持仓: 0")


# ---- stops ----

# A long of 1 BTC bought at 100 at minute 0 (fee 0.05), and a stop to sell it placed before the buy has filled.
ENTRY = limit(BTC, LONG, BUY, 1, 100)


@pytest.mark.parametrize("opens, minute", [
    ([100, 97, 95, 94], 2),  # at the trigger
    ([100, 97, 96, 93], 3),  # through it
])
def test_a_stop_market_sell_triggers_at_the_first_open_at_or_below_its_trigger_and_fills_there(
        launch, opens, minute):
    seen = []

    def note_waiting(context):
        (waiting,) = [order for order in context.symbols[BTC].position.orders.values() if order.kind == "stop"]
        seen.append((waiting.status, waiting.triggered, waiting.trigger, waiting.frozen_margin))
        return True, waiting, None

    run = launch({BTC: opens}, {"init": [ENTRY, stop(BTC, LONG, SELL, 1, 95)], 0: [note_waiting]})
    _, placed = run.strategy.placed[:2]
    assert seen == [(NEW, False, 95, 0)]
    price = opens[minute]
    fee = Decimal("0.0005") * price
    assert deal(placed) == (COMPLETE, price, 1, fee)
    assert (placed.kind, placed.triggered, placed.price) == ("stop", True, price)
    # A New call at placement and none while it waited; the fill's.
    assert statuses(run, placed) == [NEW, COMPLETE]
    fills = [id for id, status, _ in run.strategy.seen if status == COMPLETE]
    assert fills == [run.strategy.placed[0].id, placed.id]
    assert held(run, BTC) == (0, 0)
    assert run.context.margin.total == 1000 - Decimal("0.05") + (price - 100) - fee


@pytest.mark.parametrize("direction, side, opens, fills_at", [
    (LONG, BUY, [100, 104, 105, 103], 105),   # a buy stop opens at or above its trigger
    (SHORT, SELL, [100, 96, 95, 97], 95),
])
def test_an_opening_stop_waits_holding_nothing_and_opens_when_triggered(launch, direction, side, opens, fills_at):
    trigger = 105 if side == BUY else 95
    frozen = []
    run = launch({BTC: opens}, {"init": [stop(BTC, direction, side, 2, trigger)],
                                0: [lambda c: (frozen.append(c.margin.frozen), (True, None, None))[1]]})
    (placed,) = [order for order in run.strategy.placed if order is not None]
    assert frozen == [0]
    assert deal(placed) == (COMPLETE, fills_at, 2, Decimal("0.0005") * 2 * fills_at)
    assert held(run, BTC, direction) == (2, fills_at)


def test_a_gap_through_a_stop_limit_leaves_it_resting_as_a_limit_that_fills_as_maker(launch):
    run = launch({BTC: [100, 100, 92, 93, Decimal("94.5")]},
                 {"init": [ENTRY, stop(BTC, LONG, SELL, 1, 95, 94)]})
    placed = run.strategy.placed[1]
    # Triggered at 92, below its limit of 94: it rests (Pending) and fills at 94.5 as maker, 94.5 x 0.0002.
    assert [(status, triggered) for id, status, triggered in run.strategy.seen if id == placed.id] == [
        (NEW, False), (PENDING, True), (COMPLETE, True)]
    assert deal(placed) == (COMPLETE, Decimal("94.5"), 1, Decimal("0.0189"))
    assert (placed.kind, placed.price) == ("stop", 94)


def test_a_triggered_stop_limit_that_rests_holds_back_like_a_limit(launch):
    held_back = []

    def note(context):
        held_back.append((context.margin.frozen, context.margin.avail))
        return True, None, None

    run = launch({BTC: [100, 106, 106]}, {"init": [stop(BTC, LONG, BUY, 2, 105, 104)], 1: [note]})
    placed = run.strategy.placed[0]
    # Triggered at 106, above its limit of 104: it rests, holding 2 x 104 / 10.
    assert held_back == [(Decimal("20.8"), Decimal("979.2"))]
    assert (placed.status, placed.triggered, placed.frozen_margin) == (PENDING, True, Decimal("20.8"))


def test_a_triggered_stop_the_account_cannot_pay_is_cancelled_with_its_line(launch, capfd):
    run = launch({BTC: [100, 100, 106]}, {"init": [stop(BTC, LONG, BUY, 100, 105)]}, margin=1000)
    (placed,) = run.strategy.placed
    assert (placed.status, placed.triggered) == (CANCEL, True)
    # 100 x 106 / 10 = 1060 and the fee 10600 x 0.0005 = 5.3.
    assert warn_lines(capfd.readouterr().out) == [
        "保证金不足, 订单已撤销. 交易对: BTC_SWAP, 数量: 100, 可用保证金: 1000, 所需保证金: 1065.3000, 缺口: 65.3000, "
        f"订单id: {placed.id}"]
    assert run.context.margin.total == 1000 and held(run, BTC) == (0, 0)


def test_a_stop_a_hook_places_during_a_pass_waits_for_the_next_pass(candle_files, make_backtest,
                                                                      recording_strategy):
    fills = []

    def on_order(self, order):
        if order.status == COMPLETE:
            fills.append((order.kind, self.context.time.minute))
            if order.kind == "limit":  # the entry: protect it at the very price of this minute's open
                assert self.context.place_stop_order(BTC, LONG, SELL, 1, 100)[0]

    candle_files.write(BTC, "2024-01-01 00:00", [100, 100])
    run = make_backtest(strategy=recording_strategy(__on_order__=on_order,
                                                    __on_init__=lambda self, params: ENTRY(self.context)),
                        begin="2024-01-01 00:00", end="2024-01-01 00:01", symbols=[(BTC, *RATES[BTC])],
                        history_size=0)
    run.backtest.launche()
    assert fills == [("limit", 0), ("stop", 1)]


def test_waiting_stops_are_in_the_lookups_and_can_be_cancelled(launch):
    looked_up = []

    def look(context):
        orders = context.symbols[BTC].position.orders
        resting, waiting = run_ids = [order.id for order in context.symbols[BTC].position.orders.values()]
        looked_up.append((len(orders), waiting in orders, orders[waiting].kind, list(orders), run_ids))
        looked_up.append(context.cancel_order(BTC, waiting))
        looked_up.append((len(orders), waiting in orders, orders[waiting]))
        return True, None, None

    run = launch({BTC: [100, 100, 90]}, {"init": [limit(BTC, LONG, BUY, 1, 50), stop(BTC, LONG, SELL, 1, 95)],
                                         0: [look]})
    resting, waiting = run.strategy.placed[:2]
    # The orders that can fill first, then the waiting stops.
    assert looked_up == [(2, True, "stop", [resting.id, waiting.id], [resting.id, waiting.id]),
                         (True, None), (1, False, None)]
    assert waiting.status == CANCEL and statuses(run, waiting) == [NEW, CANCEL]


# ---- reducing stops never oversell ----

def test_a_spot_stop_sells_what_the_fee_in_coins_left_and_not_the_size_bought(launch):
    # Bought 2 HYPE at 50 for 100 cash: 1.998 coins are held; the stop for 2 sells those, 1.998 x 40 = 79.92, less
    # the fee 0.07992.
    run = launch({HYPE: [50, 45, 40]}, {"init": [limit(HYPE, LONG, BUY, 2, 50), stop(HYPE, LONG, SELL, 2, 42)]})
    placed = run.strategy.placed[1]
    assert deal(placed) == (COMPLETE, 40, Decimal("1.998"), Decimal("0.07992"))
    assert held(run, HYPE) == (0, 0)
    assert run.context.cash.total == 1000 - 100 + Decimal("79.92") - Decimal("0.07992")


def test_of_two_stops_on_one_position_the_second_finds_nothing_left_and_is_cancelled(launch, capfd):
    run = launch({BTC: [100, 90]}, {"init": [ENTRY, stop(BTC, LONG, SELL, 1, 95), stop(BTC, LONG, SELL, 1, 92)]})
    _, first, second = run.strategy.placed
    assert deal(first) == (COMPLETE, 90, 1, Decimal("0.045"))
    assert (second.status, second.deal_size) == (CANCEL, 0)
    assert warn_lines(capfd.readouterr().out) == [
        f"持仓不足, 订单已撤销. 交易对: BTC_SWAP, 数量: 1, 可用持仓: 0, 订单id: {second.id}"]
    assert held(run, BTC) == (0, 0)


def test_a_stop_leaves_what_a_resting_reducing_limit_counts_on(launch):
    # Long 1; a take-profit limit for 0.4 that is not linked with the stop: the stop for 1 sells the other 0.6.
    run = launch({BTC: [100, 100, 90]}, {"init": [ENTRY, stop(BTC, LONG, SELL, 1, 95)],
                                         0: [limit(BTC, LONG, SELL, Decimal("0.4"), 200)]})
    assert run.strategy.placed[1].deal_size == Decimal("0.6")
    assert held(run, BTC) == (Decimal("0.4"), 100)


# ---- linked orders (oco) ----

def bracket(take_profit=110, stop_loss=95):
    """Long 1 BTC bought at 100 at minute 0, then a take-profit limit on the whole position and a stop-loss linked
    with it."""

    def stop_loss_linked(context):
        take = context.symbols[BTC].position.orders["tp"]
        return context.place_stop_order(BTC, LONG, SELL, 1, stop_loss, oco=take.id, id="sl")

    return {"init": [ENTRY], 0: [limit(BTC, LONG, SELL, 1, take_profit, "tp"), stop_loss_linked]}


@pytest.mark.parametrize("opens, filled, cancelled, exit_price", [
    ([100, 105, 111], "tp", "sl", 111),
    ([100, 105, 94], "sl", "tp", 94),
])
def test_a_bracket_fills_one_leg_and_cancels_the_other_in_the_same_pass(launch, opens, filled, cancelled,
                                                                        exit_price):
    run = launch({BTC: opens}, bracket())
    orders = {order.id: order for order in run.strategy.placed}
    assert (orders["tp"].oco, orders["sl"].oco) == ("sl", "tp")
    assert orders[filled].status == COMPLETE and orders[filled].deal_size == 1
    assert orders[cancelled].status == CANCEL
    # The survivor's cancel comes right after the fill's hooks, before the minute's tick.
    events = [(name, args[0].id if args and hasattr(args[0], "id") else None) for name, args in run.events]
    at_fill = len(events) - 1 - events[::-1].index(("__on_order__", filled))  # the fill is its last call
    assert events[at_fill:at_fill + 5] == [("__on_order__", filled), ("__on_position__", None),
                                           ("__on_margin__", None), ("__on_order__", cancelled),
                                           ("__on_backtest_tick__", None)]
    assert held(run, BTC) == (0, 0) and len(run.context.symbols[BTC].position.orders) == 0


def test_a_user_cancel_of_one_leg_leaves_the_other(launch):
    plan = bracket()
    plan[1] = [lambda context: (context.cancel_order(BTC, "tp"), (True, None, None))[1]]
    run = launch({BTC: [100, 105, 105, 94]}, plan)
    orders = {order.id: order for order in run.strategy.placed if order is not None}
    assert orders["tp"].status == CANCEL and orders["sl"].status == COMPLETE


@pytest.mark.parametrize("keywords, message", [
    (dict(oco="nope"), "订单不存在. 交易对: BTC_SWAP, 订单id: nope"),
    (dict(oco="tp"), "订单已关联其他订单. 交易对: BTC_SWAP, 订单id: tp"),
    # Under the live take-profit's own id: it would replace the order it links with.
    (dict(oco="tp", id="tp"), "订单不能关联自身. 交易对: BTC_SWAP, 订单id: tp"),
])
def test_a_stop_linked_with_no_live_order_a_linked_one_or_itself_is_refused(launch, keywords, message):
    refused = []

    def link(context):
        refused.append(context.place_stop_order(BTC, LONG, SELL, 1, 90, **keywords))
        return True, None, None

    plan = bracket()
    plan[1] = [link]
    run = launch({BTC: [100, 100, 100]}, plan)
    assert refused == [(False, None, message)]
    orders = run.context.symbols[BTC].position.orders
    assert [(order.id, order.kind, order.oco) for order in orders.values()] == [("tp", "limit", "sl"),
                                                                                ("sl", "stop", "tp")]


# ---- slippage ----

@pytest.mark.parametrize("placement, price", [
    (market(BTC, LONG, BUY, 1), Decimal("100.1")),     # 100 x (1 + 10 / 10^4)
    (market(BTC, SHORT, SELL, 1), Decimal("99.9")),    # 100 x (1 - 10 / 10^4)
    (stop(BTC, LONG, BUY, 1, 100), Decimal("100.1")),  # a triggered stop-market too
    (stop(BTC, LONG, BUY, 1, 100, 101), 100),          # not a stop-limit
    (limit(BTC, LONG, BUY, 1, 101), 100),              # nor a limit
])
def test_slippage_moves_fills_without_a_limit_by_exactly_the_basis_points(launch, placement, price):
    run = launch({BTC: [100, 100]}, {0: [placement]}, slippage_bps=10)
    (order,) = run.strategy.placed
    assert order.deal_price == price and order.deal_fee == price * Decimal("0.0005")


@pytest.mark.parametrize("value, message", [
    (-1, "滑点不能小于0. 滑点: -1"),
    ("-0.5", "滑点不能小于0. 滑点: -0.5"),
    # 10^4 basis points would sell at P x (1 - 1) = 0, and more at a negative price with a negative fee.
    (10000, "滑点必须小于10000. 滑点: 10000"),
    ("20000.5", "滑点必须小于10000. 滑点: 20000.5"),
])
def test_a_slippage_outside_0_to_10000_bps_is_refused_at_construction(make_backtest, value, message):
    with pytest.raises(RuntimeError) as raised:
        make_backtest(slippage_bps=value)
    assert str(raised.value) == message


def test_slippage_is_a_keyword_only_argument(make_backtest, core):
    with pytest.raises(TypeError, match="takes from 5 to 9 positional arguments but 10 were given"):
        core.Backtest(object, None, "2024-01-01", "2024-01-02", [], 1000, 1000, 0, None, 5)


# ---- the tally of refusals ----

def test_every_refused_placement_is_tallied_per_instrument_and_reason(launch):
    def refuse(context):
        for _ in range(3):
            context.place_market_order(BTC, LONG, BUY, 10**6)
        context.place_order(HYPE, LONG, BUY, 10**6, 1)
        context.place_market_order(BTC, SHORT, BUY, 1)
        context.place_stop_order(BTC, LONG, SELL, 1, 90, oco="nope")
        return True, None, None

    run = launch({BTC: [100, 100, 100], HYPE: [1, 1, 1]}, {1: [refuse]})
    minute = run.context.str_to_time("2024-01-01 00:01")
    assert run.context.refusals() == [
        (BTC, "margin", 3, minute,
         "保证金不足. 交易对: BTC_SWAP, 数量: 1000000, 可用保证金: 1000, 所需保证金: 10000000"),
        (HYPE, "cash", 1, minute, "资金不足. 交易对: HYPE, 数量: 1000000, 可用资金: 1000, 所需资金: 1000000"),
        (BTC, "position", 1, minute, "持仓不足. 交易对: BTC_SWAP, 数量: 1, 可用持仓: 0"),
        (BTC, "oco", 1, minute, "订单不存在. 交易对: BTC_SWAP, 订单id: nope"),
    ]


def test_a_run_without_refusals_tallies_none(launch):
    run = launch({BTC: [100, 100]}, {0: [market(BTC, LONG, BUY, 1)]})
    assert run.context.refusals() == []


# ---- how an order shows itself ----

@pytest.mark.parametrize("code, opens, placement, shown", [
    (BTC, [4000, 4000], limit(BTC, LONG, BUY, "0.01", 3000, id="bid"),
     "Order(limit Buy Long BTC_SWAP 0.01 @ 3000, Pending, id='bid')"),
    (HYPE, [450, 440], limit(HYPE, LONG, BUY, 2, 500, id="it's mine"),
     "Order(limit Buy Long HYPE 2 @ 500, Complete 2 @ 440, id=\"it's mine\")"),
    (HYPE, [450, 440], market(HYPE, LONG, BUY, 2, id="m"), "Order(market Buy Long HYPE 2, Complete 2 @ 440, id='m')"),
    (BTC, [4000, 4000], stop(BTC, LONG, BUY, "0.01", 5000, price=5100, id="s"),
     "Order(stop Buy Long BTC_SWAP 0.01 @ 5100, trigger 5000, New, id='s')"),
    # Triggered at the open of 5200, above its limit of 5100: it rests as a limit.
    (BTC, [4000, 5200], stop(BTC, LONG, BUY, "0.01", 5000, price=5100, id="s"),
     "Order(stop Buy Long BTC_SWAP 0.01 @ 5100, trigger 5000 (triggered), Pending, id='s')"),
    (BTC, [4000, 5200], stop(BTC, SHORT, SELL, "0.01", 3900, id="t"),
     "Order(stop Sell Short BTC_SWAP 0.01, trigger 3900, New, id='t')"),
    (BTC, [4000, 5200], stop(BTC, LONG, BUY, "0.01", 5000, id="t"),
     "Order(stop Buy Long BTC_SWAP 0.01, trigger 5000 (triggered), Complete 0.01 @ 5200, id='t')"),
])
def test_an_order_shows_its_kind_terms_status_fill_and_id_in_one_line(launch, code, opens, placement, shown):
    run = launch({code: opens}, {0: [placement]})
    (order,) = run.strategy.placed
    assert repr(order) == str(order) == shown


def test_a_cancelled_order_shows_its_status(launch):
    def place_and_cancel(context):
        placed = context.place_order(HYPE, LONG, BUY, 1, 400, id="gone")
        assert context.cancel_order(HYPE, "gone") == (True, None)
        return placed

    run = launch({HYPE: [450, 440]}, {0: [place_and_cancel]})
    assert repr(run.strategy.placed[0]) == "Order(limit Buy Long HYPE 1 @ 400, Cancel, id='gone')"
