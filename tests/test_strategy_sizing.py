"""`Strategy.order_target` and `Strategy.flatten`: the market orders that reach a size or a share of the net asset
value on swap and spot, with sizes worked out by hand; mistakes raise before any order, refusals are logged."""

from decimal import Decimal

import pytest

from zarn import Backtest, Codes, Direction, LogLevel, OrderStatus, Side, Strategy, Timer

BEGIN, END = "2024-01-01 00:00", "2024-01-01 00:09"
LONG, SHORT, BUY, SELL = Direction.Long, Direction.Short, Side.Buy, Side.Sell


def run(code, steps, **keywords):
    """Runs `steps[minute](strategy)` at each minute's timer; returns every order placed as (minute, direction,
    side, size, kind), the strategy, and the backtest."""
    placed = []

    class Sizing(Strategy):
        def __on_timer__(self, timer):
            if timer == Timer.Minutely:
                steps.get(self.backtest.offset, lambda strategy: None)(self)

        def __on_order__(self, order):
            if order.status == OrderStatus.New:
                placed.append((self.backtest.offset, order.direction, order.side, order.size, order.kind))

    made = []
    backtest = Backtest(lambda: made.append(Sizing()) or made[-1], None, BEGIN, END,
                        [(code, "0.0005", "0.0002", 10 if code.is_swap() else 1)], history_size=0, **keywords)
    backtest.launche()
    return placed, made[0], backtest


def side_sizes(strategy, code):
    position = strategy.context.symbols[code].position
    return position.long.size.total, position.short.size.total


def test_a_swap_reaches_shares_and_sizes_on_both_sides_then_flattens(candle_files):
    code = Codes.BTC_SWAP  # 5 decimals
    candle_files.write(code, BEGIN, [100, 100, 104, 104, 96, 96, 96, 96, 96, 96])
    seen = {}

    def first(s):
        seen["first"] = s.order_target(code, share="0.5")  # 1000 × 0.5 ÷ 100 = 5
        seen["again"] = s.order_target(code, share="0.5")  # the market order waits for 00:01: nothing more

    def resting_then_flatten(s):
        s.context.place_order(code, LONG, BUY, 1, 50)
        seen["closing"] = s.flatten(code)

    placed, strategy, _ = run(code, {
        0: first,
        # Net asset value 1000 − 0.25 fee + 5 × (104 − 100) = 1019.75; × 0.333 ÷ 104 = 3.2651610…, down to 3.26516.
        2: lambda s: s.order_target(code, share=Decimal("0.333")),
        3: lambda s: s.order_target(code, "1.5", direction=SHORT),
        4: resting_then_flatten,
        6: lambda s: seen.setdefault("flat", (side_sizes(s, code), len(s.context.symbols[code].position.orders))),
    }, cash=0, margin=1000)
    assert placed == [
        (0, LONG, BUY, Decimal("5.00000"), "market"),
        (2, LONG, SELL, Decimal("1.73484"), "market"),
        (3, SHORT, SELL, Decimal("1.5"), "market"),
        (4, LONG, BUY, Decimal("1"), "limit"),
        (4, LONG, SELL, Decimal("3.26516"), "market"),
        (4, SHORT, BUY, Decimal("1.5"), "market"),
    ]
    assert [order.size for order in seen["first"]] == [Decimal("5.00000")] and seen["again"] == []
    assert [(order.direction, order.side) for order in seen["closing"]] == [(LONG, SELL), (SHORT, BUY)]
    assert seen["flat"] == ((Decimal(0), Decimal(0)), 0)


def test_spot_rounds_additions_down_and_closes_exactly_at_zero(candle_files):
    code = Codes.HYPE  # 2 decimals
    candle_files.write(code, BEGIN, [25, 25, 20, 20, 22, 22, 22, 22, 22, 22])
    held = {}
    _, strategy, _ = run(code, {
        0: lambda s: s.order_target(code, share="0.3"),  # 1000 × 0.3 ÷ 25 = 12; filled at 00:01 less 0.006 fee
        1: lambda s: held.setdefault("after fee", (side_sizes(s, code)[0], s.order_target(code, 12))),
        # Net asset value 700 + 11.994 × 20 = 939.88; × 0.5 ÷ 20 = 23.497, down to 23.49: buy 11.496, down to 11.49.
        2: lambda s: held.setdefault("half", [order.size for order in s.order_target(code, share=0.5)]),
        # 11.994 + 11.49 − 0.005745 fee = 23.478255, all of it sold.
        3: lambda s: held.setdefault("zero", [order.size for order in s.order_target(code, 0)]),
    }, cash=1000, margin=0)
    assert held == {"after fee": (Decimal("11.994"), []), "half": [Decimal("11.49")],
                    "zero": [Decimal("23.478255")]}
    assert side_sizes(strategy, code) == (Decimal(0), Decimal(0))
    # 1000 − 12 × 25 − 11.49 × 20, then the sale at 22: 516.52161 less its fee of 0.258260805.
    assert strategy.context.cash.total == Decimal("986.463349195")


@pytest.mark.parametrize("call, error, message", [
    (lambda s: s.order_target(Codes.BTC_SWAP), TypeError,
     "order_target takes either a size or a share of the net asset value, not neither"),
    (lambda s: s.order_target(Codes.BTC_SWAP, 1, share=0.5), TypeError,
     "order_target takes either a size or a share of the net asset value, not both"),
    (lambda s: s.order_target(Codes.BTC_SWAP, -1), ValueError, "size must be a finite number of at least 0, not -1"),
    (lambda s: s.order_target(Codes.BTC_SWAP, share="half"), ValueError, "share 'half' is not a number"),
    (lambda s: s.order_target(Codes.ETH_SWAP, 1), ValueError, "ETH_SWAP is not an instrument of this backtest"),
    (lambda s: s.flatten(Codes.ETH_SWAP), ValueError, "ETH_SWAP is not an instrument of this backtest"),
])
def test_mistakes_raise_before_any_order(candle_files, call, error, message):
    candle_files.write(Codes.BTC_SWAP, BEGIN, [100] * 10)
    raised = []

    def attempt(s):
        with pytest.raises(error) as caught:
            call(s)
        raised.append((str(caught.value), len(s.context.symbols[Codes.BTC_SWAP].position.orders)))

    run(Codes.BTC_SWAP, {0: attempt}, cash=0, margin=1000)
    assert raised == [(message, 0)]


def test_a_share_before_the_first_price_raises_and_a_refusal_is_logged(candle_files, capfd):
    candle_files.write(Codes.BTC_SWAP, BEGIN, [100] * 10)

    class Early(Strategy):
        def __on_init__(self, params):
            self.order_target(Codes.BTC_SWAP, share=1)

    with pytest.raises(ValueError) as raised:
        Backtest(Early, None, BEGIN, END, [(Codes.BTC_SWAP, 0, 0, 10)], cash=0, margin=1000, history_size=0)
    assert str(raised.value) == ("no price for BTC_SWAP yet: a share of the net asset value is sized at the last "
                                 "price, which the first minute sets")

    outcome = []
    run(Codes.BTC_SWAP, {0: lambda s: outcome.append(s.order_target(Codes.BTC_SWAP, 500))}, cash=0,
        margin=1000, log_level=(LogLevel.Info, LogLevel.Info))
    assert outcome == [[]]
    warned = [line for line in capfd.readouterr().out.splitlines() if "保证金不足" in line]
    assert warned == ["2024-01-01 00:00:00 📊🐺🚨 - 保证金不足. 交易对: BTC_SWAP, 数量: 500.00000, 可用保证金: 1000, "
                      "所需保证金: 5000.00000"]
