"""A second Python thread may read a running backtest's views and place and cancel orders through its context: the
interpreter lock lets it in only while the run is inside Python code, where the engine holds no lock of its own.
Every refresh, the run's and the thread's, is checked against a full recompute (ZARN_CHECK_REFRESH=1, which the
child inherits from the suite), and a failed check is an error the thread or the run reports."""

import subprocess
import sys

from zarn.__core import Codes

STEPS = 3000  # 2024-01-01 00:00 through 2024-01-03 01:59

MEDDLING = """
import sys
import threading
import time

from zarn import Strategy
from zarn.__core import Backtest, Codes, Direction, LogLevel, Side

BTC, HYPE = Codes.BTC_SWAP, Codes.HYPE
sys.setswitchinterval(1e-5)  # hand the interpreter lock over as often as it can be
contexts = []


class Trading(Strategy):
    # Buys each minute just above the open, so that orders fill, rest and are cancelled while the thread meddles.
    def __on_inject_context__(self, context):
        super().__on_inject_context__(context)
        contexts.append(context)

    def __on_backtest_tick__(self):
        # Sleeping releases the interpreter lock: the waiting thread gets in at every minute, however fast the
        # engine steps and however loaded the machine is, not only when the switch interval happens to end here.
        time.sleep(0)
        for code in (BTC, HYPE):
            price = self.context.symbols[code].last_price
            ok, order, _ = self.context.place_order(code, Direction.Long, Side.Buy, "0.01", price + 1)
            if ok and self.context.time.minute % 3 == 0:
                self.context.cancel_order(code, order.id)
            # A protective stop a little under the open, linked with a take-profit a little over it, and a market
            # order now and then: stops trigger, brackets cancel their other leg and market orders fill.
            held = self.context.symbols[code].position.long.size.avail
            if held >= 1 and self.context.time.minute % 4 == 0:
                ok, take, _ = self.context.place_order(code, Direction.Long, Side.Sell, "0.5", price + 3)
                if ok:
                    self.context.place_stop_order(code, Direction.Long, Side.Sell, "0.5", price - 2, oco=take.id)
            if self.context.time.minute % 5 == 0:
                self.context.place_market_order(code, Direction.Long, Side.Buy, "0.02")


def read_everything(context):
    figures = [context.cash.total, context.cash.frozen, context.margin.avail, context.pnl, context.get_equity(),
               context.time]
    for code, symbol in context.symbols.items():
        position = symbol.position
        figures += [symbol.last_price, position.pnl, position.frozen_cash, position.frozen_margin,
                    position.long.size.total, position.long.price, position.short.pnl]
        figures += [(order.status, order.frozen_margin, order.deal_size, order.kind, order.trigger, order.triggered,
                     order.oco) for order in position.orders.values()]
    return figures


def meddle(context, running, report):
    while running.is_set():
        try:
            report["minutes"].add(read_everything(context)[5])
            for code in (BTC, HYPE):
                ok, order, _ = context.place_order(code, Direction.Long, Side.Buy, "0.01", "1", remark="thread")
                if ok:
                    report["cancelled"] += context.cancel_order(code, order.id)[0]
                ok, stop, _ = context.place_stop_order(code, Direction.Long, Side.Buy, "0.01", "10000", remark="thread")
                if ok:
                    report["cancelled"] += context.cancel_order(code, stop.id)[0]
        except Exception as error:
            report["error"] = repr(error)
            return


backtest = Backtest(Trading, None, "2024-01-01 00:00", "2024-01-03 01:59", [(BTC, 0, 0, 10), (HYPE, 0, 0, 1)],
                    cash=10**6, margin=10**6, history_size=0, log_level=(LogLevel.Warn, LogLevel.Warn))
running, report = threading.Event(), {"cancelled": 0, "error": None, "minutes": set()}
running.set()
thread = threading.Thread(target=meddle, args=(contexts[0], running, report))
thread.start()
try:
    backtest.launche()
finally:
    running.clear()
    thread.join()
# The thread got in during the run: it saw the clock at many minutes.
print(backtest.offset, report["cancelled"] > 0, len(report["minutes"]) > 100, report["error"])
"""


def test_a_second_thread_meddling_with_a_run_neither_deadlocks_nor_sees_wrong_figures(candle_files):
    for code in (Codes.BTC_SWAP, Codes.HYPE):
        candle_files.write(code, "2024-01-01 00:00", [100 + (i % 7) for i in range(STEPS)])
    # A child process, so that a deadlock (which would hold the interpreter lock) ends with the timeout.
    done = subprocess.run([sys.executable, "-c", MEDDLING], cwd=candle_files.root, capture_output=True, text=True,
                          timeout=120)
    assert (done.returncode, done.stdout, done.stderr) == (0, f"{STEPS} True True None\n", "")
