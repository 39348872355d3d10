"""A trend-following strategy on two perpetual swaps, BTC_SWAP and ETH_SWAP: a moving-average crossover that is
long while the fast average of the minute prices is above the slow one and short while it is below. It takes the
market with market orders and protects each new side with a stop-loss.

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
        self.stop_loss = Decimal(str(params["stop_loss"]))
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
        """Closes the side opposite to `target`, tops the `target` side up to one lot and protects it.

        A swap position has two sides, long and short, held separately. The pair (direction, side) of an order
        says what it does: (Long, Buy) opens or adds to a long, (Long, Sell) closes it; (Short, Sell) opens a
        short, (Short, Buy) closes it."""
        position = self.context.symbols[code].position
        opposite = Direction.Short if target == Direction.Long else Direction.Long
        held_opposite = (position.short if target == Direction.Long else position.long).size.total
        if held_opposite > 0:
            self.place(code, opposite, Side.Buy if opposite == Direction.Short else Side.Sell, held_opposite)
        held = (position.long if target == Direction.Long else position.short).size.total
        if held < self.lots[code]:
            self.place(code, target, Side.Buy if target == Direction.Long else Side.Sell, self.lots[code] - held)
            self.protect(code, target, price)

    def protect(self, code, direction, price):
        """A stop-loss on the whole lot, `stop_loss` (a fraction) away from the current price. It may be placed
        before the market order it protects has filled: a waiting stop holds nothing back and is checked only
        when an opening price reaches its trigger. A long's stop sells once an open is at or below the trigger,
        a short's buys once one is at or above, and fills at that open as a market order would."""
        if direction == Direction.Long:
            side, trigger = Side.Sell, price * (1 - self.stop_loss)
        else:
            side, trigger = Side.Buy, price * (1 + self.stop_loss)
        ok, _, message = self.context.place_stop_order(code, direction, side, self.lots[code], trigger,
                                                       remark="stop-loss")
        if not ok:
            self.context.show_log(LogLevel.Warn, message)

    def cancel_orders(self, code):
        # position.orders holds the instrument's live orders, waiting stops included; copy them first, as each
        # cancel removes one.
        for order in list(self.context.symbols[code].position.orders.values()):
            self.cancel(order)

    def cancel(self, order):
        # Cancelling an id that is no longer live is refused with a message, not raised.
        ok, message = self.context.cancel_order(order.code, order.id)
        if not ok:
            self.context.show_log(LogLevel.Warn, message)

    def place(self, code, direction, side, size):
        """A market order: it fills whole at the next minute's opening price, paying the taker rate. Until then
        it holds back margin at the current price; if at the fill the margin no longer covers it, the engine
        cancels it and writes a Warn line."""
        ok, order, message = self.context.place_market_order(code, direction, side, size, remark="trend")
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
    "stop_loss": 0.01,  # how far the protective stop lies from the price at entry, as a fraction
    "lots": {Codes.BTC_SWAP: "0.01", Codes.ETH_SWAP: "0.2"},  # position size per instrument, in coins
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
    run_example("swap_trend", "Moving-average crossover on BTC_SWAP and ETH_SWAP with limit orders.", run)
