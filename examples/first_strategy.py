"""A first strategy: builds a backtest of one spot pair and one swap, places an order of each kind at start-up
and shows the account the strategy sees."""

import argparse

from zarn import Backtest, Codes, Context, Direction, LogLevel, Side, Strategy


class FirstStrategy(Strategy):
    # Strategy has every hook as a no-op and keeps the context as self.context and params as self.params (with or
    # without a call of super()), so only these two are needed.
    def __on_init__(self, params):
        ctx = self.context
        for code, direction, side, size, price in params["orders"]:
            ok, order, message = ctx.place_order(code, direction, side, size, price, remark="start-up")
            print(f"{code} {direction} {side} {size} @ {price}: " + (f"placed {order.id}" if ok else message))
        cash, margin = ctx.cash, ctx.margin
        print(f"cash   total {cash.total}, frozen {cash.frozen}, avail {cash.avail}")
        print(f"margin total {margin.total}, frozen {margin.frozen}, avail {margin.avail}")
        print(f"equity {ctx.get_equity()} at {Context.time_to_str(ctx.time, '%Y-%m-%d %H:%M %:z')}")

    def __on_order__(self, order):
        print(f"  order {order.code} {order.status}: frozen cash {order.frozen_cash}, "
              f"frozen margin {order.frozen_margin}")


def main():
    params = {
        "orders": [
            (Codes.HYPE, Direction.Long, Side.Buy, "10", "25.5"),
            (Codes.BTC_SWAP, Direction.Long, Side.Buy, "0.01", "43567.8"),
            (Codes.BTC_SWAP, Direction.Long, Side.Sell, "0.01", "45000"),
        ]
    }
    backtest = Backtest(
        FirstStrategy, params, "2024-01-01", "2024-01-02",
        [(Codes.HYPE, "0.0004", "0.0001", 1), (Codes.BTC_SWAP, "0.00035", "0.0001", 10)],
        cash=1000, margin=500, log_level=(LogLevel.Info, LogLevel.Info),
    )
    print(f"backtest {backtest.begin} → {backtest.end}, history offset {backtest.offset}")


if __name__ == "__main__":
    # No options, but --help says what the example does instead of running it, as the other examples' do.
    argparse.ArgumentParser(prog="first_strategy", description=__doc__).parse_args()
    main()
