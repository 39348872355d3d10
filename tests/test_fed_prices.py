"""Last prices made from the opening-price columns when read, and instruments that stay idle between refreshes.

The suite runs with ZARN_CHECK_REFRESH=1, so every refresh of these runs is also compared with a full recompute."""

import os
import random
import sys
import threading
import time
from decimal import ROUND_HALF_UP, Decimal, localcontext

import pytest

from zarn.__core import Backtest, Codes, Direction, OrderStatus, Side

BTC, ETH, HYPE, PURR = Codes.BTC_SWAP, Codes.ETH_SWAP, Codes.HYPE, Codes.PURR
SIGNIFICAND_LIMIT = 2**52


def converted(price):
    """The Decimal a float opening price becomes: its exact value rounded half up, once, to the most places (at most
    28) that keep the coefficient below 2^52, trailing zeros removed."""
    exact = Decimal(price)
    places = -exact.as_tuple().exponent
    if places <= 0 or exact == 0:
        return exact if exact else Decimal(0)
    with localcontext() as context:
        context.prec = 500
        magnitude = abs(exact)
        scale = min(places, 28)
        while scale > 0 and magnitude.scaleb(scale) >= SIGNIFICAND_LIMIT:
            scale -= 1

        def rounded(at):
            return magnitude.scaleb(at).quantize(Decimal(1), ROUND_HALF_UP)

        coefficient = rounded(scale)
        if coefficient >= SIGNIFICAND_LIMIT and scale > 0:
            scale -= 1
            coefficient = rounded(scale)
        if coefficient == 0:
            return Decimal(0)
        value = coefficient.scaleb(-scale).copy_sign(exact)
        while scale > 0 and coefficient % 10 == 0:
            coefficient //= 10
            scale -= 1
        return value.quantize(Decimal(1).scaleb(-scale))


def text(value):
    return format(value, "f")


@pytest.mark.parametrize("price, expected", [
    (0.1 + 0.2, "0.3"), (43567.8, "43567.8"), (42.0, "42"), (0.1, "0.1"), (1e-12, "0.000000000001"),
    (123456789.12345679, "123456789.1234568"), (-5.5, "-5.5"), (4350.529, "4350.529"),
])
def test_the_reference_conversion_agrees_with_known_prices(price, expected):
    assert text(converted(price)) == expected


def random_opens(seed, count):
    """Prices of many magnitudes and digit counts, as candle files carry them."""
    generator = random.Random(seed)
    return [round(generator.uniform(0.5, 2.0) * 10 ** generator.randint(-6, 6), generator.randint(0, 12))
            for _ in range(count)]


def run(recording_strategy, codes, *, minutes, **hooks):
    strategy = recording_strategy(**hooks)
    backtest = Backtest(strategy, None, "2024-01-01 00:00", f"2024-01-01 {minutes // 60:02d}:{minutes % 60:02d}",
                        [(code, "0.001", "0.0005", 1 if code.is_spot() else 5) for code in codes], history_size=0,
                        cash=10_000, margin=10_000)
    (instance,) = strategy.instances
    error = None
    try:
        backtest.launche()
    except Exception as raised:  # noqa: BLE001 - the tests look at what was raised
        error = raised
    return instance, backtest, error


def test_the_check_mode_is_on():
    assert os.environ.get("ZARN_CHECK_REFRESH") == "1"


def test_a_last_price_read_at_any_step_of_a_long_run_is_the_conversion_of_that_steps_opening_price(
        candle_files, recording_strategy):
    steps = 1440
    opens = {code: random_opens(seed, steps) for seed, code in enumerate((BTC, ETH, HYPE))}
    for code, prices in opens.items():
        candle_files.write(code, "2024-01-01 00:00", prices)
    seen = []

    def tick(self):
        step = len(seen)
        # BTC is read at every step, ETH only now and then: a price nobody read for a while is still the step's.
        read = [BTC] + ([ETH] if step % 97 == 0 else [])
        seen.append({code: self.context.symbols[code].last_price for code in read})

    instance, backtest, error = run(recording_strategy, opens, minutes=steps - 1, __on_backtest_tick__=tick)
    assert error is None and len(seen) == steps
    for step, prices in enumerate(seen):
        for code, price in prices.items():
            assert text(price) == text(converted(opens[code][step])), (step, code)
    # Once the run is over every instrument keeps its last step's price, HYPE too, which nothing read.
    symbols = instance.context.symbols
    assert {code: text(symbols[code].last_price) for code in opens} == {
        code: text(converted(prices[-1])) for code, prices in opens.items()}


@pytest.mark.parametrize("raising_hook, at_step", [
    ("__on_timer__", 3), ("__on_backtest_tick__", 4), ("__on_order__", 5),
])
def test_after_a_hook_raises_mid_step_every_last_price_is_that_steps_opening_price(
        candle_files, recording_strategy, raising_hook, at_step):
    opens = {code: random_opens(seed, 8) for seed, code in enumerate((BTC, ETH, HYPE, PURR), start=10)}
    for code, prices in opens.items():
        candle_files.write(code, "2024-01-01 00:00", prices)
    steps = []

    def tick(self):
        steps.append(None)
        if raising_hook == "__on_order__" and len(steps) == at_step - 1:
            # Rests one step (New becomes Pending: the order hook is called from matching, mid-step).
            self.context.place_order(HYPE, Direction.Long, Side.Buy, Decimal("0.001"), Decimal("0.000001"))
        if raising_hook == "__on_backtest_tick__" and len(steps) == at_step:
            raise ValueError("tick")

    def timer(self, _):
        if raising_hook == "__on_timer__" and len(steps) == at_step:
            raise ValueError("timer")

    def order(self, placed):
        # The placement's own call passes; matching's call at the next step, resting the order, raises.
        if raising_hook == "__on_order__" and placed.status == OrderStatus.Pending:
            raise ValueError("order")

    instance, backtest, error = run(recording_strategy, opens, minutes=7, __on_backtest_tick__=tick,
                                    __on_timer__=timer, __on_order__=order)
    assert type(error) is ValueError and backtest.offset == at_step - 1
    symbols = instance.context.symbols
    assert {code: text(symbols[code].last_price) for code in opens} == {
        code: text(converted(prices[at_step - 1])) for code, prices in opens.items()}


def test_an_instrument_that_becomes_active_mid_run_has_the_figures_of_a_full_refresh_at_every_step(
        candle_files, recording_strategy):
    """HYPE (spot) and ETH (swap) sit idle among idle instruments, take orders that rest, fill and are cancelled,
    and go back to idle. The check mode compares every refresh with a full recompute; the figures are also those
    worked out here."""
    codes = (BTC, HYPE, ETH, PURR)
    prices = {BTC: [50.0] * 12, HYPE: [10.0, 10.0, 10.0, 9.0, 9.0, 9.0, 9.5, 9.5, 9.5, 9.5, 9.5, 9.5],
              ETH: [100.0] * 5 + [99.0] * 7, PURR: [2.0] * 12}
    for code, opens in prices.items():
        candle_files.write(code, "2024-01-01 00:00", opens)
    plan = {
        2: [("place", HYPE, Direction.Long, Side.Buy, "2", "9", "buy"),        # rests, then fills at 9
            ("place", ETH, Direction.Long, Side.Buy, "1", "99", "open")],     # rests, then fills at 99
        4: [("place", HYPE, Direction.Long, Side.Buy, "1", "1", "resting")],  # never fills
        7: [("cancel", HYPE, "resting"),
            ("place", HYPE, Direction.Long, Side.Sell, "1.998", "9.5", "sell"),  # sells all back: idle again
            ("place", ETH, Direction.Long, Side.Sell, "1", "90", "close")],  # closes the swap: idle again
    }
    seen = []

    def tick(self):
        step = len(seen)
        for action in plan.get(step, ()):
            if action[0] == "place":
                _, code, direction, side, size, price, order_id = action
                ok, _, message = self.context.place_order(code, direction, side, Decimal(size), Decimal(price),
                                                          id=order_id)
                assert ok, message
            else:
                ok, message = self.context.cancel_order(action[1], action[2])
                assert ok, message
        hype, eth = self.context.symbols[HYPE].position, self.context.symbols[ETH].position
        seen.append((text(self.context.cash.avail), text(self.context.margin.avail), text(hype.long.size.avail),
                     text(hype.frozen_cash), text(eth.frozen_margin), len(hype.orders) + len(eth.orders)))

    instance, backtest, error = run(recording_strategy, codes, minutes=11, __on_backtest_tick__=tick)
    assert error is None
    assert seen[2] == ("9982", "9980.2", "-2", "18", "19.8", 2)  # both orders rest
    assert seen[3] == ("9982", "9980.2", "1.998", "0", "19.8", 1)  # HYPE bought at 9, taker fee in coins
    assert seen[4] == ("9981", "9980.2", "0.998", "1", "19.8", 2)  # the resting HYPE buy holds back 1
    assert seen[5][1] == "9980.1505"  # ETH opened at 99 after resting: maker fee
    assert seen[7] == ("9982", "9980.1505", "1.998", "0", "19.8", 2)  # cancelled; the reducing orders hold nothing
    # Sold and closed at step 8: nothing held, nothing live, idle again to the end.
    assert seen[8] == ("10000.9620190", "9999.8515", "0.000", "0", "0", 0)
    assert seen[11] == seen[8]


def test_a_position_held_through_repeated_and_changing_prices_shows_each_minutes_valuation_to_every_thread(
        candle_files, recording_strategy):
    """ETH (swap) is bought at the first minute's open and held while its price stays put for stretches and moves
    between them. The tick sees each minute's P&L; a second thread reading the same views meanwhile sees only
    figures of some minute, never one half-written."""
    opens = [100.0, 100.0, 100.0, 104.25, 104.25, 104.25, 98.5, 98.5, 101.0, 101.0, 101.0, 100.0]
    candle_files.write(ETH, "2024-01-01 00:00", opens)
    expected = [text((converted(price) - converted(opens[0])) * 2) for price in opens]
    seen, read_by_thread = [], set()
    running = threading.Event()

    def read(position, context):
        return text(position.pnl), text(position.long.pnl), text(context.pnl)

    def meddle(position, context):
        while running.is_set():
            read_by_thread.update(read(position, context))  # the run may step between two of them

    def init(self, _params):
        ok, _, message = self.context.place_order(ETH, Direction.Long, Side.Buy, Decimal(2), Decimal(1000))
        assert ok, message

    def tick(self):
        if not running.is_set():
            running.set()
            self.reader = threading.Thread(target=meddle, args=(self.context.symbols[ETH].position, self.context))
            self.reader.start()
        time.sleep(0)  # lets the reader in at every minute
        seen.append(read(self.context.symbols[ETH].position, self.context))

    previous = sys.getswitchinterval()
    sys.setswitchinterval(1e-5)
    try:
        instance, backtest, error = run(recording_strategy, [ETH], minutes=len(opens) - 1, __on_init__=init,
                                        __on_backtest_tick__=tick)
    finally:
        running.clear()
        sys.setswitchinterval(previous)
    instance.reader.join()
    assert error is None
    assert seen == [(pnl, pnl, pnl) for pnl in expected]
    assert read_by_thread and read_by_thread <= set(expected)
