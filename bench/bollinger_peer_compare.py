"""A Bollinger-band strategy run by zarn and by backtesting.py over the same minutes, compared trade for trade.

  .venv/bin/pip install backtesting      # the peer, run as a black box
  PYTHONPATH=<your install of zarn> .venv/bin/python bench/bollinger_peer_compare.py [--days N]

The minutes are the synthetic sample candles of BTC_SWAP (`zarn.data.sample`), a year of them by default. Both
engines see the same price at each minute and fill an order at the next minute's open: zarn matches on opening
prices, so backtesting.py is given bars whose open, high, low and close are all the minute's opening price (its
orders fill at the next bar's open). The bands (20 minutes, 2 deviations) are worked out once from the opens and
handed to both, so the two runs differ only in how they fill and account.

The rule, the same in both: when flat, buy 1 BTC at the market once the price is below the lower band, sell 1
short once it is above the upper band; when long, close once the price is at or above the middle band, when short
once it is at or below. Market orders on both sides, the taker rate on every fill (backtesting.py's commission
applies the same rate to both ends of a trade), leverage 1 and funds enough that nothing is refused.

Prints the trade counts, the first trade that differs (entry and exit minute, direction, prices, P&L less fees)
if any, and both final equities; exits 1 when the trades differ.
"""

import argparse
import math
import os
import sys
import tempfile
import time
from decimal import Decimal

os.environ.pop("ZARN_CHECK_REFRESH", None)

import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402

from zarn import Backtest, Codes, Direction, OrderStatus, Recorder, Side, Strategy, Timer, trades_table  # noqa: E402
from zarn.data.sample import write_sample_data  # noqa: E402

CODE = Codes.BTC_SWAP
BEGIN = "2024-01-01 00:00"
WINDOW, WIDTH = 20, 2.0
FEE = "0.0005"
CASH = 1_000_000
SIZE = 1
TOLERANCE = 1e-6  # relative, for prices and P&L: zarn's figures are exact decimals, the peer's floats


def end_of(days):
    return str(pd.Timestamp(BEGIN) + pd.Timedelta(days=days) - pd.Timedelta(minutes=1))[:16]


def load_opens(root, days):
    """The opening prices of the run's minutes, by minute (+08:00), as zarn's loader reads them."""
    import pyarrow.ipc as ipc

    from zarn.data.files import candle_path

    write_sample_data(root, [CODE], begin=BEGIN, end=end_of(days), history=0)
    table = ipc.open_file(str(candle_path(root, CODE))).read_all()
    times = pd.DatetimeIndex(table.column("time").to_pandas())
    opens = pd.Series(table.column("open").to_numpy(), index=times)
    start, stop = pd.Timestamp(BEGIN, tz=times.tz), pd.Timestamp(end_of(days), tz=times.tz)
    return opens[(opens.index >= start) & (opens.index <= stop)]


def bands(opens):
    rolling = opens.rolling(WINDOW)
    middle = rolling.mean()
    deviation = rolling.std(ddof=0)
    return (middle - WIDTH * deviation).to_numpy(), middle.to_numpy(), (middle + WIDTH * deviation).to_numpy()


def decide(held, price, lower, middle, upper):
    """+1 to buy, -1 to sell, 0 to do nothing, given the signed size held and this minute's bands."""
    if math.isnan(middle):
        return 0
    if held == 0:
        return 1 if price < lower else -1 if price > upper else 0
    if held > 0:
        return -1 if price >= middle else 0
    return 1 if price <= middle else 0


# ---- zarn ----

class ZarnBollinger(Strategy):
    def __on_init__(self, params):
        super().__on_init__(params)
        self.lower, self.middle, self.upper = params
        self.minute = 0
        self.pending = False

    def __on_order__(self, order):
        if order.status in (OrderStatus.Complete, OrderStatus.Cancel):
            self.pending = False

    def __on_timer__(self, timer):
        if timer != Timer.Minutely:
            return
        i, self.minute = self.minute, self.minute + 1
        if self.pending:
            return
        position = self.context.symbols[CODE].position
        held = position.long.size.total - position.short.size.total
        price = float(self.context.symbols[CODE].last_price)
        action = decide(held, price, self.lower[i], self.middle[i], self.upper[i])
        if action == 0:
            return
        if held > 0:
            order = (Direction.Long, Side.Sell)
        elif held < 0:
            order = (Direction.Short, Side.Buy)
        else:
            order = (Direction.Long, Side.Buy) if action > 0 else (Direction.Short, Side.Sell)
        ok, _, message = self.context.place_market_order(CODE, *order, SIZE)
        assert ok, message
        self.pending = True


def zarn_trades(root, days, lines):
    recorder = Recorder(every=Timer.Daily)
    cwd = os.getcwd()
    os.chdir(root)
    try:
        Backtest(recorder.attach(ZarnBollinger), lines, BEGIN, end_of(days), [(CODE, FEE, FEE, 1)], cash=0,
                 margin=CASH, history_size=0).launche()
    finally:
        os.chdir(cwd)
    trades = trades_table(recorder).to_pandas()
    trades = trades[trades["exit_time"].notna()]
    rows = [(row.entry_time.tz_convert(None), row.exit_time.tz_convert(None), 1 if row.direction == "Long" else -1,
             row.entry_price, row.exit_price, row.net_pnl) for row in trades.itertuples()]
    final = float(recorder.recording().samples()[-1].nav)
    return rows, final


# ---- backtesting.py ----

def peer_trades(opens, lines):
    from backtesting import Backtest as PeerBacktest
    from backtesting import Strategy as PeerStrategy

    lower, middle, upper = lines

    class PeerBollinger(PeerStrategy):
        def init(self):
            self.i = -1

        def next(self):
            self.i += 1
            i = len(self.data) - 1
            held = self.position.size
            action = decide(held, float(self.data.Close[-1]), lower[i], middle[i], upper[i])
            if action == 0 or self.orders:
                return
            if held != 0:
                self.position.close()
            elif action > 0:
                self.buy(size=SIZE)
            else:
                self.sell(size=SIZE)

    frame = pd.DataFrame({"Open": opens.values, "High": opens.values, "Low": opens.values, "Close": opens.values,
                          "Volume": 1.0}, index=opens.index.tz_convert(None))
    result = PeerBacktest(frame, PeerBollinger, cash=CASH, commission=float(FEE), trade_on_close=False,
                          exclusive_orders=False, finalize_trades=False).run()
    trades = result._trades
    rows = [(row.EntryTime, row.ExitTime, int(np.sign(row.Size)), row.EntryPrice, row.ExitPrice, row.PnL)
            for row in trades.itertuples()]
    return rows, float(result["Equity Final [$]"])


def close(a, b):
    return abs(float(a) - float(b)) <= TOLERANCE * max(1.0, abs(float(a)), abs(float(b)))


def same(ours, theirs):
    return (ours[0] == theirs[0] and ours[1] == theirs[1] and ours[2] == theirs[2]
            and all(close(a, b) for a, b in zip(ours[3:], theirs[3:])))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--days", type=int, default=365)
    days = parser.parse_args().days
    with tempfile.TemporaryDirectory() as root:
        opens = load_opens(root, days)
        lines = bands(opens)
        started = time.perf_counter()
        ours, our_final = zarn_trades(root, days, lines)
        our_seconds = time.perf_counter() - started
    started = time.perf_counter()
    theirs, their_final = peer_trades(opens, lines)
    their_seconds = time.perf_counter() - started
    print(f"{len(opens)} minutes of {CODE}, Bollinger {WINDOW}/{WIDTH}, market orders, fee {FEE} a side")
    print(f"zarn           {len(ours):6d} closed trades, final equity {our_final:,.4f}  ({our_seconds:.1f} s)")
    print(f"backtesting.py {len(theirs):6d} closed trades, final equity {their_final:,.4f}  ({their_seconds:.1f} s)")
    for index, (a, b) in enumerate(zip(ours, theirs)):
        if not same(a, b):
            print(f"first difference at trade {index}:\n  zarn           {a}\n  backtesting.py {b}")
            return 1
    if len(ours) != len(theirs):
        print("the trade counts differ")
        return 1
    print(f"every trade agrees: entry and exit minute, direction, prices and net P&L (within {TOLERANCE:g})")
    return 0 if close(our_final, their_final) else 1


if __name__ == "__main__":
    sys.exit(main())
