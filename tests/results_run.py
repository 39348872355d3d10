"""A recorded run of many round trips on one spot pair and two swaps, for the tables and statistics tests.

The strategy trades on a fixed plan keyed by the minute: it opens, adds to, partly reduces and closes a long
spot holding, a long swap and a short swap, so positions open and close many times, and each side is still open
at the end. Beside the recorder it takes the engine's own account figures at every minute, to compare."""

import math

from zarn import Backtest, Codes, Direction, Recorder, Sample, Side, Strategy, Timer

HYPE, BTC, ETH = Codes.HYPE, Codes.BTC_SWAP, Codes.ETH_SWAP
SYMBOLS = [(HYPE, "0.0004", "0.0001", 1), (BTC, "0.0005", "0.0002", 10), (ETH, "0.0005", "0.0002", 5)]
MINUTES = 240


def opens(code, minutes=MINUTES):
    base = {HYPE: 25.0, BTC: 40000.0, ETH: 2500.0}[code]
    return [round(base * (1 + 0.05 * math.sin(m / (7 + int(code) % 5)) + 0.0003 * (m % 11)), 4)
            for m in range(minutes)]


# Per minute of a 24-minute cycle: (code, direction, side, what size): "all" sells the whole side.
PLAN = {
    0: [(HYPE, Direction.Long, Side.Buy, "2"), (BTC, Direction.Long, Side.Buy, "0.01")],
    3: [(HYPE, Direction.Long, Side.Buy, "1.5"), (ETH, Direction.Short, Side.Sell, "0.2")],
    6: [(HYPE, Direction.Long, Side.Sell, "1"), (BTC, Direction.Long, Side.Buy, "0.02")],
    9: [(BTC, Direction.Long, Side.Sell, "0.015"), (ETH, Direction.Short, Side.Sell, "0.1")],
    13: [(HYPE, Direction.Long, Side.Sell, "all"), (ETH, Direction.Short, Side.Buy, "0.1")],
    17: [(BTC, Direction.Long, Side.Sell, "all"), (ETH, Direction.Short, Side.Buy, "all")],
}


class RoundTrips(Strategy):
    def __on_init__(self, params):
        super().__on_init__(params)
        self.engine_samples = [Sample.of(self.context)]

    def __on_timer__(self, timer):
        if timer != Timer.Minutely:
            return
        self.engine_samples.append(Sample.of(self.context))
        minute = (self.context.time.hour * 60 + self.context.time.minute) % 24
        for code, direction, side, size in PLAN.get(minute, []):
            last = self.context.symbols[code].last_price
            position = self.context.symbols[code].position
            held = (position.long if direction == Direction.Long else position.short).size
            if size == "all":
                size = held.avail
                if not size:
                    continue
            # A limit a little through the price fills at the next minute's open.
            limit = last * 2 if side == Side.Buy else last / 2
            ok, _, message = self.context.place_order(code, direction, side, size, limit)
            assert ok, message

    def __on_stop__(self):
        self.engine_samples.append(Sample.of(self.context))


def write_candles(candle_files, minutes=MINUTES):
    for code, *_ in SYMBOLS:
        candle_files.write(code, "2024-01-01 00:00", opens(code, minutes))


# The run stops at minute 224, inside a cycle, with every side still open.
def run(candle_files, every=Timer.Minutely, end="2024-01-01 03:44"):
    write_candles(candle_files)
    recorder = Recorder(every)
    Backtest(recorder.attach(RoundTrips), None, "2024-01-01 00:00", end, SYMBOLS, history_size=0).launche()
    return recorder
