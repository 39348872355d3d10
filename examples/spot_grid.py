"""A grid strategy on two spot pairs, HYPE and PURR: it buys a lot each time the price falls one grid step and
sells each lot one step above the price it was bought at.

Run it on the synthetic sample candles (written into .demo/ on the first run):

    .venv/bin/python examples/spot_grid.py

Reading order: the parameters at the bottom, then the hooks from top to bottom in the order the engine calls
them."""

from decimal import ROUND_DOWN, Decimal

from zarn import Backtest, Codes, Direction, LogLevel, OrderStatus, Recorder, Side, Strategy, Timer, launch
from zarn.cli.demo import run_example


class Grid:
    """The grid of one instrument: level k lies at center × (1 + step)^k.

    A new spot sell may use the long side's `size.avail`, the coins held less the size still to come from
    resting buys, less what the resting sells already claim. So the grid keeps a single buy working, one level
    below the lowest lot held: when it fills, no other buy is resting, and the sell of the new lot always finds
    its coins available."""

    def __init__(self, center, step):
        self.center, self.step = center, step
        self.buy = None  # the working buy order, or None
        self.levels = {}  # order id -> grid level, for the orders of this grid
        self.held = set()  # the levels whose lot is held, each with a resting sell one level up

    def price(self, level):
        price = self.center * (1 + self.step) ** level
        return price.quantize(Decimal(1).scaleb(price.adjusted() - 5))  # six significant digits


class SpotGrid(Strategy):
    # Strategy keeps params as self.params and the context as self.context, with or without a call of super().
    def __on_init__(self, params):
        self.step = Decimal(params["step"])
        self.lot_cash = Decimal(params["lot_cash"])
        self.max_lots = params["max_lots"]
        self.grids = dict.fromkeys(params["codes"])  # laid out at the first minute, when prices are known

    # Called every minute, after the minute's opening prices were set and the resting orders matched.
    def __on_timer__(self, timer):
        if timer != Timer.Minutely:
            return
        for code, grid in self.grids.items():
            # The last price is the opening price of the current minute; it is 0 until the first minute runs,
            # which is why the grid is laid out here and not in __on_init__.
            price = self.context.symbols[code].last_price
            if grid is None or (not grid.held and price > grid.price(2)):
                # No grid yet, or the price has run away upwards with nothing held: centre it on the price.
                if grid is not None:
                    self.cancel(grid.buy)
                grid = self.grids[code] = Grid(price, self.step)
                self.context.show_log(LogLevel.Info, f"{code}: grid centred at {price}, step {self.step}")
                self.place_buy(code, grid, -1)

    # Called after every placement, cancellation and fill, and when an order first rests unfilled. Fills arrive
    # here first, then in __on_position__ and __on_cash__; orders placed from here are matched from the next
    # minute on.
    def __on_order__(self, order):
        grid = self.grids.get(order.code)
        if order.status != OrderStatus.Complete or grid is None or order.id not in grid.levels:
            return
        level = grid.levels.pop(order.id)
        self.context.show_log(LogLevel.Info, f"{order.code}: {order.side} {order.deal_size} at {order.deal_price} "
                                             f"(level {level}), fee {order.deal_fee}")
        if order.side == Side.Buy:
            grid.buy = None
            grid.held.add(level)
            # A spot buy pays its fee in the coin bought: the account got deal_size - deal_fee coins. Sell what
            # the exchange's size step (the instrument's decimals) allows; the dust stays in the account.
            coins = (order.deal_size - order.deal_fee).quantize(Decimal(1).scaleb(-order.code.decimals()),
                                                                ROUND_DOWN)
            self.place(order.code, grid, Side.Sell, coins, level + 1)
            if len(grid.held) < self.max_lots:
                self.place_buy(order.code, grid, level - 1)
        else:
            # The lot bought one level below has been sold: buy it back there.
            grid.held.discard(level - 1)
            self.cancel(grid.buy)
            self.place_buy(order.code, grid, level - 1)

    def place_buy(self, code, grid, level):
        size = (self.lot_cash / grid.price(level)).quantize(Decimal(1).scaleb(-code.decimals()), ROUND_DOWN)
        grid.buy = self.place(code, grid, Side.Buy, size, level)

    def place(self, code, grid, side, size, level):
        """A limit order at a grid level. Spot orders always have Direction.Long: a buy spends USDC on coins,
        a sell spends coins held. The whole order fills once a minute's opening price reaches its limit."""
        ok, order, message = self.context.place_order(code, Direction.Long, side, size, grid.price(level))
        if not ok:
            # Not enough cash or coins: a refusal is a result (False, None, message), not an exception.
            self.context.show_log(LogLevel.Warn, message)
            return None
        grid.levels[order.id] = level
        return order

    def cancel(self, order):
        if order is not None:
            self.grids[order.code].levels.pop(order.id, None)
            self.context.cancel_order(order.code, order.id)


# Instruments as (code, taker fee rate, maker fee rate, leverage); spot leverage is always 1.
SYMBOLS = [(Codes.HYPE, "0.0004", "0.0001", 1), (Codes.PURR, "0.0004", "0.0001", 1)]

PARAMS = {
    "codes": [Codes.HYPE, Codes.PURR],
    "step": "0.01",  # grid spacing, a fraction of the price
    "lot_cash": "60",  # USDC spent on each lot
    "max_lots": 6,  # lots held at most per instrument
}


def run(begin, end):
    """Runs the strategy from `begin` through `end` (at +08:00) on the candles under data/ in the working
    directory and returns the recorder of the run."""
    recorder = Recorder()
    backtest = Backtest(recorder.attach(SpotGrid), PARAMS, begin, end, SYMBOLS, cash=1000, margin=0,
                        history_size=0, log_level=(LogLevel.Info, LogLevel.Info))
    launch(backtest, SYMBOLS)  # launche(), explaining what the candle files cover if they fall short
    return recorder


if __name__ == "__main__":
    run_example("spot_grid", "A buy-low, sell-one-step-higher grid on HYPE and PURR.", run)
