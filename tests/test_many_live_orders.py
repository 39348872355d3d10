"""Placements and cancellations among many live orders: the refresh takes the open sizes and frozen figures from
sums the order maps keep, and the check mode (ZARN_CHECK_REFRESH=1, as the suite runs) compares every refresh, and
every reducing-size check of order entry, with a walk over all the orders."""

from decimal import Decimal

from zarn.__core import Backtest, Codes, Direction, Side

HYPE, BTC = Codes.HYPE, Codes.BTC_SWAP
# Sizes of several scales, so that the sums' scale moves as the orders of the largest scale come and go.
SIZES = ("0.5", "1.25", "0.125", "2", "0.0625")


def run_once(candle_files, recording_strategy, body, *, lever=5):
    """Runs three minutes of HYPE and BTC; `body(context)` runs at the first tick, and what it returns is returned."""
    candle_files.write(HYPE, "2024-01-01 00:00", [10.0] * 3)
    candle_files.write(BTC, "2024-01-01 00:00", [100.0] * 3)
    seen = []

    def tick(self):
        if not seen:
            seen.append(body(self.context))

    strategy = recording_strategy(__on_backtest_tick__=tick)
    backtest = Backtest(strategy, None, "2024-01-01 00:00", "2024-01-01 00:02",
                        [(HYPE, "0.001", "0.0005", 1), (BTC, "0.001", "0.0005", lever)], history_size=0,
                        cash=1_000_000, margin=1_000_000)
    backtest.launche()
    return seen[0]


def place(context, code, direction, side, size, price, order_id):
    ok, _, message = context.place_order(code, direction, side, Decimal(size), Decimal(price), id=order_id)
    assert ok, message


def test_placing_and_cancelling_among_many_live_orders_keeps_the_walked_figures(candle_files, recording_strategy):
    def body(context):
        for i in range(300):
            size = SIZES[i % len(SIZES)]
            place(context, HYPE, Direction.Long, Side.Buy, size, "1", f"spot{i}")
            place(context, BTC, Direction.Long if i % 2 else Direction.Short, Side.Buy if i % 2 else Side.Sell,
                  size, "90" if i % 2 else "110", f"swap{i}")
        # The orders of the largest scale leave; the sums fall back to the scale of those left.
        for i in range(300):
            if SIZES[i % len(SIZES)] == "0.0625":
                assert context.cancel_order(HYPE, f"spot{i}") == (True, None)
                assert context.cancel_order(BTC, f"swap{i}") == (True, None)
        hype, btc = context.symbols[HYPE].position, context.symbols[BTC].position
        return (format(hype.frozen_cash, "f"), format(hype.long.size.frozen, "f"), format(btc.long.size.frozen, "f"),
                format(btc.short.size.frozen, "f"), format(btc.frozen_margin, "f"), len(hype.orders), len(btc.orders))

    # 60 orders of each of 0.5, 1.25, 0.125 and 2 stay: 232.500 of HYPE held back at price 1. On BTC half of them
    # open long at 90 and half short at 110, with leverage 5: 116.250 * (90 + 110) / 5 of margin.
    assert run_once(candle_files, recording_strategy, body) == (
        "232.500", "232.500", "116.250", "116.250", "4650.000", 240, 240)


def test_a_third_of_a_price_in_every_figure_sends_the_sum_back_to_the_walk(candle_files, recording_strategy):
    """Leverage 3: each order's margin has 28 digits, and their sum cannot keep them all; the walk decides."""

    def body(context):
        for i in range(40):
            place(context, BTC, Direction.Long, Side.Buy, "1", "90.1", f"open{i}")
        for i in range(0, 40, 3):
            assert context.cancel_order(BTC, f"open{i}") == (True, None)
        return format(context.symbols[BTC].position.frozen_margin, "f")

    # 26 orders of 30.0333... each, added up in map order with the last digits rounded away as the sum grows; had
    # the kept sum been trusted, the check would have stopped the run.
    assert run_once(candle_files, recording_strategy, body, lever=3) == "780.86666666666666666666666659"
