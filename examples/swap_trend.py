"""A trend-following strategy on two perpetual swaps, BTC_SWAP and ETH_SWAP: a moving-average crossover that is
long while the fast average of the minutes' closes is above the slow one and short while it is below, sized to a
share of the account with market orders, each new side protected by a stop-loss.

Run it on the synthetic sample candles (written into .demo/ on the first run):

    .venv/bin/python examples/swap_trend.py

Reading order: the parameters at the bottom, then the hooks from top to bottom in the order the engine calls
them."""

import math
from decimal import Decimal

from zarn import Backtest, Codes, Direction, LogLevel, OrderStatus, Recorder, Side, Strategy, Timer, launch
from zarn.cli.demo import run_example
from zarn.strategy.indicators import sma


class SwapTrend(Strategy):
    """Holds one side per instrument, long or short, as the moving averages point, with a share of the account."""

    # Strategy keeps params as self.params, the context as self.context, and the candles as they load.
    def __on_init__(self, params):
        self.band = params["band"]
        self.share = params["share"]
        self.stop_loss = Decimal(str(params["stop_loss"]))
        # Each average is computed once over an instrument's candles when they load, and read during the run up to
        # the last finished minute only: the current minute's close is never among them.
        self.fast = self.indicator(sma, "close", timeperiod=params["fast"])
        self.slow = self.indicator(sma, "close", timeperiod=params["slow"])
        # The side each instrument should be on: Direction.Long, Direction.Short, or None before the first signal.
        self.target = dict.fromkeys(self.context.symbols)
        # Once an hour, a line with each instrument's last hourly bar.
        self.on_bar("1h", self.hour_closed)

    # Called every minute once the minute's opening prices are set and the resting orders were matched against
    # them; Timer.Minutely comes every minute, Hourly and Daily in addition on the hour and at midnight.
    def __on_timer__(self, timer):
        if timer != Timer.Minutely:
            return
        for code in self.target:
            target = self.signal(code)
            if target is not None and target != self.target[code]:
                self.target[code] = target
                price = self.context.symbols[code].last_price
                self.context.show_log(LogLevel.Info, f"{code}: going {target} at {price}")
                self.go(code, target)

    def signal(self, code):
        """Long when the fast average is above the slow one by more than the band, short when below by more than
        the band, None while there is not enough history or the averages are within the band."""
        fast, slow = self.fast[code], self.slow[code]
        if not len(slow) or math.isnan(slow[-1]):
            return None
        if fast[-1] > slow[-1] * (1 + self.band):
            return Direction.Long
        if fast[-1] < slow[-1] * (1 - self.band):
            return Direction.Short
        return None

    def go(self, code, target):
        """Closes the side opposite to `target`, brings the `target` side to its share of the account and protects
        what it adds with a stop-loss.

        A swap position has two sides, long and short, held separately. order_target places the market order that
        moves one side to a size (0 closes it) or to a share of the net asset value at the last price; it fills at
        the next minute's opening price, and a refusal is logged rather than raised."""
        opposite = Direction.Short if target == Direction.Long else Direction.Long
        self.cancel_orders(code)
        self.order_target(code, 0, direction=opposite)
        for order in self.order_target(code, share=self.share, direction=target):
            if order.side == (Side.Buy if target == Direction.Long else Side.Sell):
                self.protect(code, target, order.size)

    def protect(self, code, direction, size):
        """A stop-loss on `size`, `stop_loss` (a fraction) away from the current price. It may be placed before the
        market order it protects has filled: a waiting stop holds nothing back and is checked only when an opening
        price reaches its trigger. A long's stop sells once an open is at or below the trigger, a short's buys once
        one is at or above, and fills at that open as a market order would."""
        price = self.context.symbols[code].last_price
        if direction == Direction.Long:
            side, trigger = Side.Sell, price * (1 - self.stop_loss)
        else:
            side, trigger = Side.Buy, price * (1 + self.stop_loss)
        ok, _, message = self.context.place_stop_order(code, direction, side, size, trigger, remark="stop-loss")
        if not ok:
            self.context.show_log(LogLevel.Warn, message)

    def cancel_orders(self, code):
        # position.orders holds the instrument's live orders, waiting stops included; copy them first, as each
        # cancel removes one. Cancelling an id that is no longer live is refused with a message, not raised.
        for order in list(self.context.symbols[code].position.orders.values()):
            ok, message = self.context.cancel_order(order.code, order.id)
            if not ok:
                self.context.show_log(LogLevel.Warn, message)

    def hour_closed(self, code, bar):
        self.context.show_log(LogLevel.Debug, f"{code}: hour from {bar['time'][0]} closed at {bar['close'][0]}")

    # Called after every placement, cancellation and fill, and when an order first rests unfilled.
    def __on_order__(self, order):
        if order.status == OrderStatus.Complete:
            # deal_price is the price the order filled at; deal_fee is in USDC for every swap fill.
            self.context.show_log(LogLevel.Info, f"{order.code}: filled {order.direction} {order.side} "
                                                 f"{order.deal_size} at {order.deal_price}, fee {order.deal_fee}")


# Instruments as (code, taker fee rate, maker fee rate, leverage). A market order pays the taker rate.
SYMBOLS = [(Codes.BTC_SWAP, "0.00035", "0.0001", 10), (Codes.ETH_SWAP, "0.00035", "0.0001", 10)]

PARAMS = {
    "fast": 30,  # minutes in the fast average
    "slow": 120,  # minutes in the slow average, also the history loaded before `begin`
    "band": 0.0005,  # how far apart the averages must be (a fraction) to change sides
    "share": 0.4,  # the notional of each instrument's position, as a share of the account
    "stop_loss": 0.01,  # how far the protective stop lies from the price at entry, as a fraction
}


def run(begin, end):
    """Runs the strategy from `begin` through `end` (at +08:00) on the candles under data/ in the working
    directory and returns the recorder of the run."""
    recorder = Recorder()
    # funding=True settles each swap's hourly funding from data/funding (the sample data writes a synthetic one):
    # a position held through a funding time pays or earns size x opening price x rate.
    backtest = Backtest(recorder.attach(SwapTrend), PARAMS, begin, end, SYMBOLS, cash=0, margin=1000,
                        history_size=PARAMS["slow"], log_level=(LogLevel.Info, LogLevel.Info), funding=True)
    # launche(), explaining what the candle and funding files cover if they fall short
    launch(backtest, SYMBOLS, funding=True)
    funding = recorder.recording().funding
    each = ", ".join(f"{code} {amount:f}" for code, amount in funding.items())
    print(f"funding over the run: {sum(funding.values()):f} USDC ({each}); negative: the positions paid it")
    return recorder


if __name__ == "__main__":
    run_example("swap_trend", "Moving-average crossover on BTC_SWAP and ETH_SWAP with market orders.", run)
