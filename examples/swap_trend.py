"""A trend-following strategy on two perpetual swaps, BTC_SWAP and ETH_SWAP: a moving-average crossover that is
long while the fast average of the minute prices is above the slow one and short while it is below, trading
with limit orders.

Run it on the synthetic sample candles (written into .demo/ on the first run):

    .venv/bin/python examples/swap_trend.py

Reading order: the parameters at the bottom, then the hooks from top to bottom in the order the engine calls
them."""

import collections
from decimal import Decimal

from zarn import Backtest, Codes, Direction, LogLevel, OrderStatus, Recorder, Side, Strategy, Timer, launch
from zarn.cli.demo import run_example


class SwapTrend(Strategy):
    """Holds one lot per instrument, long or short, on the side the moving averages point to."""

    # Strategy keeps the three start-up arguments as self.context, self.backtest and self.params; a hook that
    # overrides one of them calls super() first.
    def __on_init__(self, params):
        super().__on_init__(params)
        self.fast, self.slow = params["fast"], params["slow"]
        self.band = params["band"]
        self.patience = params["patience"]
        self.lots = {code: Decimal(lot) for code, lot in params["lots"].items()}
        # The opening price of every minute seen so far, the newest last, per instrument.
        self.prices = {code: collections.deque(maxlen=self.slow) for code in self.lots}
        # The side each instrument should be on: Direction.Long, Direction.Short, or None before the first signal.
        self.target = dict.fromkeys(self.lots)

    # Called once per instrument when launche() starts, with all of its candles as a pyarrow.RecordBatch. Row
    # backtest.offset is the minute of `begin`; the rows before it are history. The rows after it are the minutes
    # still to come: reading them would be looking into the future.
    def __on_history_candle__(self, code, candles):
        opens = candles.column("open").to_pylist()
        start = self.backtest.offset
        self.prices[code].extend(opens[max(0, start - self.slow):start])

    # Called every minute once the minute's opening prices are set and the resting orders were matched against
    # them; Timer.Minutely comes every minute, Hourly and Daily in addition on the hour and at midnight.
    def __on_timer__(self, timer):
        if timer != Timer.Minutely:
            return
        for code in self.lots:
            # The last price of an instrument is the opening price of the current minute.
            price = self.context.symbols[code].last_price
            self.prices[code].append(float(price))
            target = self.signal(code)
            if target is not None and target != self.target[code]:
                self.target[code] = target
                self.context.show_log(LogLevel.Info, f"{code}: going {target} at {price}")
                self.cancel_orders(code)
                self.trade_towards(code, target, price)
            else:
                self.requote_stale_orders(code, price)

    def signal(self, code):
        """Long when the fast average is above the slow one by more than the band, short when below by more than
        the band, None while there is not enough history or the averages are within the band."""
        prices = self.prices[code]
        if len(prices) < self.slow:
            return None
        fast = sum(list(prices)[-self.fast:]) / self.fast
        slow = sum(prices) / self.slow
        if fast > slow * (1 + self.band):
            return Direction.Long
        if fast < slow * (1 - self.band):
            return Direction.Short
        return None

    def trade_towards(self, code, target, price):
        """Closes the side opposite to `target` and tops the `target` side up to one lot.

        A swap position has two sides, long and short, held separately. The pair (direction, side) of an order
        says what it does: (Long, Buy) opens or adds to a long, (Long, Sell) closes it; (Short, Sell) opens a
        short, (Short, Buy) closes it."""
        position = self.context.symbols[code].position
        opposite = Direction.Short if target == Direction.Long else Direction.Long
        held_opposite = (position.short if target == Direction.Long else position.long).size.total
        if held_opposite > 0:
            self.place(code, opposite, Side.Buy if opposite == Direction.Short else Side.Sell, held_opposite, price)
        held = (position.long if target == Direction.Long else position.short).size.total
        if held < self.lots[code]:
            self.place(code, target, Side.Buy if target == Direction.Long else Side.Sell,
                       self.lots[code] - held, price)

    def requote_stale_orders(self, code, price):
        """Moves every order that has rested for `patience` minutes or more to the current price."""
        now = self.context.time
        for order in list(self.context.symbols[code].position.orders.values()):
            if (now - order.create_time).total_seconds() >= 60 * self.patience:
                self.cancel(order)
                self.place(code, order.direction, order.side, order.size, price)

    def cancel_orders(self, code):
        # position.orders holds the instrument's live orders; copy them first, as each cancel removes one.
        for order in list(self.context.symbols[code].position.orders.values()):
            self.cancel(order)

    def cancel(self, order):
        # Cancelling an id that is no longer live is refused with a message, not raised.
        ok, message = self.context.cancel_order(order.code, order.id)
        if not ok:
            self.context.show_log(LogLevel.Warn, message)

    def place(self, code, direction, side, size, price):
        """A limit order at the current price. It is matched against the next minute's opening price: a buy
        fills when that price is at or below the limit, a sell when it is at or above, and the whole order fills
        at that opening price. If not, it rests until it fills or is cancelled."""
        ok, order, message = self.context.place_order(code, direction, side, size, price, remark="trend")
        # A refusal (not enough margin or position) is a result, not an exception: (False, None, message).
        if not ok:
            self.context.show_log(LogLevel.Warn, message)

    # Called after every placement, cancellation and fill, and when an order first rests unfilled.
    def __on_order__(self, order):
        if order.status == OrderStatus.Complete:
            # deal_price is the price the order filled at; deal_fee is in USDC for every swap fill.
            self.context.show_log(LogLevel.Info, f"{order.code}: filled {order.direction} {order.side} "
                                                 f"{order.deal_size} at {order.deal_price}, fee {order.deal_fee}")


# Instruments as (code, taker fee rate, maker fee rate, leverage). An order that fills on the first minute it
# is matched pays the taker rate; one that rested first pays the maker rate.
SYMBOLS = [(Codes.BTC_SWAP, "0.00035", "0.0001", 10), (Codes.ETH_SWAP, "0.00035", "0.0001", 10)]

PARAMS = {
    "fast": 30,  # minutes in the fast average
    "slow": 120,  # minutes in the slow average, also the history loaded before `begin`
    "band": 0.0005,  # how far apart the averages must be (a fraction) to change sides
    "patience": 3,  # minutes an order may rest before it is moved to the current price
    "lots": {Codes.BTC_SWAP: "0.01", Codes.ETH_SWAP: "0.2"},  # position size per instrument, in coins
}


def run(begin, end):
    """Runs the strategy from `begin` through `end` (at +08:00) on the candles under data/ in the working
    directory and returns the recorder of the run."""
    recorder = Recorder()
    backtest = Backtest(recorder.attach(SwapTrend), PARAMS, begin, end, SYMBOLS, cash=0, margin=1000,
                        history_size=PARAMS["slow"], log_level=(LogLevel.Info, LogLevel.Info))
    launch(backtest, SYMBOLS)  # launche(), explaining what the candle files cover if they fall short
    return recorder


if __name__ == "__main__":
    run_example("swap_trend", "Moving-average crossover on BTC_SWAP and ETH_SWAP with limit orders.", run)
