from decimal import Decimal

import pytest

from zarn.__core import Codes, Direction, OrderStatus, Side

BTC, HYPE = Codes.BTC_SWAP, Codes.HYPE
LONG, SHORT = Direction.Long, Direction.Short
BUY, SELL = Side.Buy, Side.Sell
NEW, PENDING, COMPLETE, CANCEL = OrderStatus.New, OrderStatus.Pending, OrderStatus.Complete, OrderStatus.Cancel

# (taker, maker, leverage) per instrument, unless a test gives its own.
RATES = {HYPE: ("0.001", "0.0005", 1), BTC: ("0.0005", "0.0002", 10)}
FILL_HOOKS = ("__on_order__", "__on_position__", "__on_cash__", "__on_margin__")


class Boom(Exception):
    pass


def ticks(instance):
    return sum(1 for name, _ in type(instance).events if name == "__on_backtest_tick__")


def place(instance, order):
    """Places (code, direction, side, size, price[, id]) and keeps the order on the instance as `placed`."""
    ok, placed, message = instance.context.place_order(*order)
    assert ok, message
    instance.__dict__.setdefault("placed", []).append(placed)
    return placed


def trading(plan):
    """Hooks placing the orders of `plan`: plan["init"] from __on_init__, plan[i] from the tick of minute i, so that
    they are matched from minute i + 1 on."""

    def place_all(instance, key):
        for order in plan.get(key, ()):
            place(instance, order)

    return dict(__on_init__=lambda self, params: place_all(self, "init"),
                __on_backtest_tick__=lambda self: place_all(self, ticks(self) - 1))


@pytest.fixture
def build(candle_files, make_backtest, recording_strategy):
    """A backtest over the instruments of `prices`, in its order, one step per opening price from 00:00 (two at
    least: a run's end lies after its beginning)."""

    def build(prices, rates=RATES, cash=1000, **hooks):
        steps = len(next(iter(prices.values())))
        for code, opens in prices.items():
            candle_files.write(code, "2024-01-01 00:00", opens)
        return make_backtest(
            strategy=recording_strategy(**hooks), begin="2024-01-01 00:00:00",
            end=f"2024-01-01 00:{steps - 1:02d}:00", symbols=[(code, *rates[code]) for code in prices],
            cash=cash, history_size=0,
        )

    return build


@pytest.fixture
def launch(build):
    def launch(prices, rates=RATES, **hooks):
        run = build(prices, rates, **hooks)
        assert run.backtest.launche() is None
        return run

    return launch


def run_events(run):
    """The hook calls of the run itself: from the candle loading on."""
    names = [name for name, _ in run.events]
    return run.events[names.index("__on_history_candle__"):]


def fill_hooks(run):
    return [name for name, _ in run_events(run) if name in FILL_HOOKS]


def deal(order):
    return order.status, order.deal_price, order.deal_size, order.deal_fee, order.frozen_cash, order.frozen_margin


def side_figures(side):
    return side.size.total, side.price


def statuses_seen(self, order):
    """An order hook body that notes the status the hook was called with, as the view shows the live one."""
    self.__dict__.setdefault("seen", []).append((order.id, order.status))


# ---- settlement by kind ----

def test_spot_buy_pays_its_fee_in_the_coin_and_the_whole_notional_in_cash(launch):
    run = launch({HYPE: [50, 50]}, **trading({"init": [(HYPE, LONG, BUY, 2, 50)]}))
    (order,) = run.strategy.placed
    assert deal(order) == (COMPLETE, 50, 2, Decimal("0.002"), 0, 0)
    position = run.context.symbols[HYPE].position
    assert side_figures(position.long) == (Decimal("1.998"), 50)
    assert run.context.cash.total == 900 and run.context.margin.total == 1000
    assert len(position.orders) == 0


@pytest.mark.parametrize("size, fee, held, cash", [
    (2, Decimal("0.1"), (0, 0), Decimal("999.9")),  # the whole holding: no entry price is left
    (1, Decimal("0.05"), (1, 50), Decimal("949.95")),
])
def test_spot_sell_pays_its_fee_out_of_the_proceeds(launch, size, fee, held, cash):
    # A maker rate of 0 lets the buy resting at minute 0 fill at minute 1 for exactly 2 coins; the sell then fills
    # at minute 2 as a taker.
    run = launch({HYPE: [60, 50, 50]}, rates={HYPE: ("0.001", "0", 1)},
                 **trading({"init": [(HYPE, LONG, BUY, 2, 50)], 1: [(HYPE, LONG, SELL, size, 50)]}))
    buy, sell = run.strategy.placed
    assert deal(buy) == (COMPLETE, 50, 2, 0, 0, 0)
    assert deal(sell) == (COMPLETE, 50, size, fee, 0, 0)
    assert side_figures(run.context.symbols[HYPE].position.long) == held
    assert run.context.cash.total == cash


@pytest.mark.parametrize("direction, side", [(LONG, BUY), (SHORT, SELL)])
def test_swap_open_averages_the_price_and_takes_only_the_fee_from_margin(launch, direction, side):
    run = launch({BTC: [40, 50]},
                 **trading({"init": [(BTC, direction, side, 2, 40)], 0: [(BTC, direction, side, 2, 50)]}))
    first, second = run.strategy.placed
    assert deal(first) == (COMPLETE, 40, 2, Decimal("0.04"), 0, 0)
    assert deal(second) == (COMPLETE, 50, 2, Decimal("0.05"), 0, 0)
    position = run.context.symbols[BTC].position
    held, empty = (position.long, position.short) if direction == LONG else (position.short, position.long)
    assert side_figures(held) == (4, 45) and side_figures(empty) == (0, 0)
    assert run.context.margin.total == Decimal("999.91") and run.context.cash.total == 1000


@pytest.mark.parametrize("direction, exit_price, margin", [
    (LONG, 50, Decimal("1019.91")),
    (LONG, 30, Decimal("979.93")),
    (SHORT, 30, Decimal("1019.93")),
    (SHORT, 50, Decimal("979.91")),
], ids=["long winning", "long losing", "short winning", "short losing"])
def test_a_swap_round_trip_books_its_profit_or_loss_into_margin(launch, direction, exit_price, margin):
    opening, closing = (BUY, SELL) if direction == LONG else (SELL, BUY)
    run = launch({BTC: [40, exit_price]}, **trading({
        "init": [(BTC, direction, opening, 2, 40)], 0: [(BTC, direction, closing, 2, exit_price)]}))
    _, close = run.strategy.placed
    assert deal(close) == (COMPLETE, exit_price, 2, Decimal("0.0005") * 2 * exit_price, 0, 0)
    position = run.context.symbols[BTC].position
    assert side_figures(position.long) == (0, 0) and side_figures(position.short) == (0, 0)
    # 1000 - the opening fee 0.04 +/- 20 - the closing fee; with nothing held there is nothing unrealised either.
    assert (run.context.margin.total, run.context.margin.avail) == (margin, margin)


def test_a_partial_reduce_books_the_move_of_the_reduced_size_and_keeps_the_price(launch):
    run = launch({BTC: [40, 50]}, **trading({"init": [(BTC, LONG, BUY, 3, 40)], 0: [(BTC, LONG, SELL, 1, 50)]}))
    assert side_figures(run.context.symbols[BTC].position.long) == (2, 40)
    # 1000 - 0.06 + (50 - 40) * 1 - 0.025
    assert run.context.margin.total == Decimal("1009.915")


# ---- when an order fills ----

@pytest.mark.parametrize("direction, side, last, fills", [
    (LONG, BUY, 100, True),
    (LONG, BUY, 99, True),
    (LONG, BUY, 101, False),
    (SHORT, SELL, 100, True),
    (SHORT, SELL, 101, True),
    (SHORT, SELL, 99, False),
])
def test_a_limit_fills_at_the_last_price_when_the_price_reaches_it(launch, direction, side, last, fills):
    run = launch({BTC: [last, last]}, **trading({"init": [(BTC, direction, side, 1, 100)]}))
    (order,) = run.strategy.placed
    if fills:
        assert deal(order)[:4] == (COMPLETE, last, 1, Decimal("0.0005") * last)  # taker on its first pass
    else:
        assert (order.status, order.deal_price, order.deal_size) == (PENDING, 0, 0)
        assert order.id in run.context.symbols[BTC].position.orders


def test_an_order_rests_once_then_fills_as_maker(launch):
    run = launch({BTC: [99, 99, 100]}, __on_order__=statuses_seen, **trading({"init": [(BTC, SHORT, SELL, 2, 100)]}))
    (order,) = run.strategy.placed
    # One hook call at placement, one on the first pass that leaves it open, none on the second, one at the fill.
    assert [status for _, status in run.strategy.seen] == [NEW, PENDING, COMPLETE]
    assert deal(order) == (COMPLETE, 100, 2, Decimal("0.04"), 0, 0)
    assert order.update_time == order.create_time


def test_a_resting_order_holds_back_until_the_fill_clears_it(launch):
    held = []

    def on_tick(self):
        held.append((self.placed[0].frozen_cash, self.context.cash.avail))

    run = launch({HYPE: [60, 50]}, __on_backtest_tick__=on_tick,
                 __on_init__=lambda self, params: place(self, (HYPE, LONG, BUY, 2, 50)))
    assert held == [(100, 900), (0, 900)]
    assert run.context.cash.frozen == 0 and run.strategy.placed[0].status == COMPLETE


def test_an_instrument_without_a_price_keeps_its_orders_new(launch):
    run = launch({HYPE: [0, 0], BTC: [40, 40]}, __on_order__=statuses_seen,
                 **trading({"init": [(HYPE, LONG, BUY, 1, 50), (BTC, LONG, BUY, 1, 30)]}))
    spot, swap = run.strategy.placed
    assert run.context.symbols[HYPE].last_price == 0
    assert spot.status == NEW and spot.id in run.context.symbols[HYPE].position.orders
    assert swap.status == PENDING
    assert run.strategy.seen == [(spot.id, NEW), (swap.id, NEW), (swap.id, PENDING)]


# ---- hooks around a fill ----

@pytest.mark.parametrize("code, direction, side, held, account_hook", [
    (HYPE, LONG, BUY, 1, "__on_cash__"),
    (HYPE, LONG, SELL, 0, "__on_cash__"),
    (BTC, LONG, BUY, 1, "__on_margin__"),
    (BTC, SHORT, SELL, 1, "__on_margin__"),
])
def test_a_fill_refreshes_then_calls_the_order_position_and_account_hooks(launch, code, direction, side, held,
                                                                          account_hook):
    seen = []

    def on_order(self, order):
        # Refreshed before the hooks: the side's available size no longer counts the filled order.
        position = self.context.symbols[code].position
        side_now = position.long if direction == LONG else position.short
        seen.append((order.status, side_now.size.total, side_now.size.avail))

    plan = {"init": [(code, direction, side, 1, 50)]}
    if code == HYPE and side == SELL:  # a coin to sell, bought at minute 0
        plan = {"init": [(HYPE, LONG, BUY, 1, 50)], 0: [(HYPE, LONG, SELL, 1, 50)]}
    run = launch({code: [50, 50]}, rates={HYPE: ("0", "0", 1), BTC: ("0", "0", 10)}, __on_order__=on_order,
                 **trading(plan))
    assert fill_hooks(run)[-3:] == ["__on_order__", "__on_position__", account_hook]
    assert seen[-1] == (COMPLETE, held, held)
    (position_side,) = run.hook_calls("__on_position__")[-1]
    assert (position_side.code, position_side.direction) == (code, direction)


def test_a_hook_cancelling_a_later_order_of_the_instrument_skips_it(launch):
    def on_order(self, order):
        if order.status != COMPLETE:
            return
        first, second = self.placed
        if order.id == first.id:
            assert self.context.cancel_order(BTC, second.id) == (True, None)

    run = launch({BTC: [100, 100]}, __on_order__=on_order,
                 **trading({"init": [(BTC, LONG, BUY, 1, 100), (BTC, LONG, BUY, 1, 100)]}))
    first, second = run.strategy.placed
    assert first.status == COMPLETE
    assert deal(second)[:2] == (CANCEL, 0)
    assert side_figures(run.context.symbols[BTC].position.long) == (1, 100)
    assert len(run.context.symbols[BTC].position.orders) == 0


def test_an_order_placed_under_the_id_of_one_in_the_pass_waits_for_the_next_pass(launch):
    fills = []

    def on_order(self, order):
        if order.status != COMPLETE:
            return
        fills.append((order.id, order.price, self.context.time.minute))
        if order.id == "a":
            # "b" would not fill at its limit of 1; its replacement at 100 would, but only from the next pass.
            place(self, (BTC, LONG, BUY, 1, 100, "b"))

    run = launch({BTC: [100, 100, 100]}, __on_order__=on_order,
                 **trading({"init": [(BTC, LONG, BUY, 1, 100, "a"), (BTC, LONG, BUY, 1, 1, "b")]}))
    assert fills == [("a", 100, 0), ("b", 100, 1)]
    first_b = run.strategy.placed[1]
    assert first_b.status == NEW and len(run.context.symbols[BTC].position.orders) == 0


def test_an_order_a_hook_places_is_matched_in_the_same_pass_only_for_a_later_instrument(launch):
    placed_at_fill = []
    at_first_tick = []

    def on_cash(self):
        # Both would fill at once; only the one for the instrument later in the list gets its turn in this pass.
        if not placed_at_fill:
            placed_at_fill.append(place(self, (BTC, LONG, BUY, 1, 100)))
            placed_at_fill.append(place(self, (HYPE, LONG, BUY, 1, 100)))

    def on_tick(self):
        if not at_first_tick:
            at_first_tick.extend(order.status for order in placed_at_fill)

    run = launch({HYPE: [100, 100], BTC: [100, 100]}, __on_cash__=on_cash, __on_backtest_tick__=on_tick,
                 __on_init__=lambda self, params: place(self, (HYPE, LONG, BUY, 1, 100)))
    assert at_first_tick == [COMPLETE, NEW]
    later_instrument, same_instrument = placed_at_fill
    assert later_instrument.deal_fee == Decimal("0.05")  # taker
    assert same_instrument.status == COMPLETE  # at minute 1, as a taker: it had not been seen before
    assert same_instrument.deal_fee == Decimal("0.001")


def test_a_hook_error_during_a_fill_ends_the_run_with_that_fill_done(build):
    raised = Boom("position hook")

    def on_position(self, side):
        raise raised

    run = build({BTC: [100, 100], HYPE: [100, 100]}, __on_position__=on_position, **trading({"init": [
        (BTC, LONG, BUY, 1, 100), (BTC, LONG, BUY, 1, 100), (HYPE, LONG, BUY, 1, 100)]}))
    with pytest.raises(Boom) as caught:
        run.backtest.launche()
    assert caught.value is raised
    first, second, spot = run.strategy.placed
    btc = run.context.symbols[BTC].position
    assert first.status == COMPLETE and first.id not in btc.orders
    assert side_figures(btc.long) == (1, 100) and run.context.margin.total == Decimal("999.95")
    # Nothing after the failing hook: no margin hook, no later order of either instrument matched or aged.
    assert fill_hooks(run) == ["__on_order__", "__on_position__"]
    assert (second.status, spot.status) == (NEW, NEW)
    assert second.id in btc.orders and spot.id in run.context.symbols[HYPE].position.orders
    assert run.context.cash.total == 1000 and run.hook_calls("__on_backtest_tick__") == []


def test_a_fill_beyond_the_range_of_decimal_ends_the_run_and_changes_nothing(build):
    cash = 2**96 - 1 - 10  # the largest Decimal less 10: the proceeds of the sell do not fit
    run = build({HYPE: [50, 100]}, rates={HYPE: ("0", "0", 1)}, cash=cash, __on_order__=statuses_seen,
                **trading({"init": [(HYPE, LONG, BUY, 1, 50)], 0: [(HYPE, LONG, SELL, 1, 100)]}))
    with pytest.raises(RuntimeError) as caught:
        run.backtest.launche()
    assert str(caught.value) == "Decimal overflow"
    _, sell = run.strategy.placed
    assert deal(sell) == (NEW, 0, 0, 0, 0, 0) and sell.id in run.context.symbols[HYPE].position.orders
    assert side_figures(run.context.symbols[HYPE].position.long) == (1, 50)
    assert run.context.cash.total == cash - 50
    assert run.strategy.seen[-1] == (sell.id, NEW)  # its placement; the failed fill called no hook
