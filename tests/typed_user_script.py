"""A user's script written against zarn's public toolkit with full type hints, for `mypy --strict` to check: it
writes its own candles, runs a strategy with a recorder, reads every result, reports it and sweeps a parameter,
then runs a strategy written with every helper of `Strategy`.
The `assert_type` lines hold the types a user's checker must see; they do nothing at run time."""

from __future__ import annotations

import datetime
import pathlib
from concurrent.futures import ThreadPoolExecutor
from decimal import Decimal
from typing import Any, assert_type

import numpy as np
import numpy.typing as npt
import pyarrow as pa

import zarn
from zarn import (Backtest, Codes, DataCheck, DataRange, Direction, Imported, Order, Recorder, Recording, Sample,
                  Side, Stats, Strategy, Summary, Timer)
from zarn.strategy import Indicator, net_asset_value
from zarn.strategy.indicators import bollinger, sma

BEGIN, END = "2024-01-01 00:00", "2024-01-01 00:59"
SYMBOLS = [(Codes.HYPE, "0.0004", "0.0001", 1), (Codes.BTC_SWAP, "0.0005", "0.0002", 10)]
TRADES = {1: (Side.Buy, 1), 30: (Side.Sell, 2)}  # by the minute: the side, and the divisor of params["size"]


class BuyThenSell(Strategy):
    """Buys params["size"] of each instrument in the first minute and sells half of it half an hour later."""

    def __on_init__(self, params: Any) -> None:
        super().__on_init__(params)
        self.size: Decimal = params["size"]
        self.completed = 0

    def __on_timer__(self, timer: Timer) -> None:
        if timer == Timer.Minutely and self.context.time.minute in TRADES:
            side, divisor = TRADES[self.context.time.minute]
            self.orders(side, self.size / divisor)

    def __on_order__(self, order: Order) -> None:
        if order.status == zarn.OrderStatus.Complete:
            self.completed += 1

    def orders(self, side: Side, size: Decimal) -> None:
        for code, *_ in SYMBOLS:
            symbol = self.context.symbols[code]  # None for an instrument the run does not trade
            assert symbol is not None
            # A limit through the price fills at the next minute's open.
            limit = symbol.last_price * 2 if side == Side.Buy else symbol.last_price / 2
            ok, _, message = self.context.place_order(code, Direction.Long, side, size, limit)
            assert ok, message


class Helpers(Strategy):
    """Long half the account on BTC_SWAP while its 5-minute close is above its 3-bar average, out below it."""

    def __on_init__(self, params: Any) -> None:
        self.mean = self.indicator(sma, "close", timeframe="5min", timeperiod=3)
        self.bands = self.indicator(bollinger, "close", timeperiod=10)
        self.by_name = self.indicator("RSI", timeperiod=5)
        self.bars: list[tuple[Codes, float]] = []
        self.on_bar("5min", self.bar_closed)

    def bar_closed(self, code: Codes, bar: pa.RecordBatch) -> None:
        self.bars.append((code, bar.column("close")[0].as_py()))
        if code != Codes.BTC_SWAP:
            return
        means = self.mean[code]
        assert_type(means, npt.NDArray[np.float64])
        upper, middle, lower = self.bands[code]
        assert_type(upper, npt.NDArray[np.float64])
        assert_type(self.by_name, Indicator[Any])
        closes = self.candles(code, "5min").column("close").to_numpy()
        if len(means) and closes[-1] > means[-1]:
            placed = self.order_target(code, share=Decimal("0.5"))
            assert_type(placed, list[Order])
        else:
            self.flatten(code)
        assert_type(net_asset_value(self.context), Decimal)


def write_data(workdir: pathlib.Path) -> list[Imported]:
    minutes = 70
    start = int(datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone(datetime.timedelta(hours=8))).timestamp())
    written = []
    for code, base in [(Codes.HYPE, 25.0), (Codes.BTC_SWAP, 40000.0)]:
        prices = [base * (1 + 0.001 * (minute % 7)) for minute in range(minutes)]
        table = pa.table({"timestamp": [start + 60 * (minute - 5) for minute in range(minutes)], "open": prices,
                          "high": prices, "low": prices, "close": prices, "volume": [1.0] * minutes})
        written.append(zarn.write_candles(code, table, workdir))
    return written


def main(workdir: pathlib.Path) -> Stats:
    """Runs the strategy on candles it writes into `workdir`, the current directory, and returns its statistics
    sheet."""
    for imported in write_data(workdir):
        assert_type(imported.count, int)
    covered = zarn.data_range(Codes.HYPE, workdir)
    assert_type(covered, DataRange)
    assert_type(covered.first, datetime.datetime | None)
    check = zarn.check_data(SYMBOLS, BEGIN, END, history_size=5, workdir=workdir)
    assert_type(check, DataCheck)
    assert check.ok, check.explain()

    recorder = Recorder(Timer.Minutely)
    backtest = Backtest(recorder.attach(BuyThenSell), {"size": Decimal("0.02")}, BEGIN, END, SYMBOLS, history_size=5)
    zarn.launch(backtest, [code for code, *_ in SYMBOLS])
    assert isinstance(recorder.strategy, BuyThenSell) and recorder.strategy.completed == len(recorder.fills) == 4

    summary = Summary.of(recorder)
    assert_type(summary.total("fills"), int)
    assert_type(summary.total("fees"), Decimal)
    assert_type(summary.equity.total_return, Decimal | None)
    print(summary.table())

    recording = recorder.recording()
    assert_type(recording, Recording)
    samples: list[Sample] = recording.samples()
    assert_type(samples[-1].equity, Decimal)
    for table in (zarn.equity_table(recording), zarn.equity_table(recorder, exact=True), zarn.fills_table(recording),
                  zarn.trades_table(recording), zarn.price_table(recording, Codes.HYPE)):
        assert_type(table, pa.Table)
    chart = zarn.plot_equity(samples, workdir / "equity.png")
    assert_type(chart, pathlib.Path | None)
    sheet = zarn.stats(recording)
    assert_type(sheet, Stats)
    assert_type(zarn.report(recording, workdir / "report.html", title="buy, then sell half"), pathlib.Path)
    assert_type(zarn.max_drawdown(sample.nav for sample in samples), Decimal)

    # The same run at two sizes, one after the other in a thread of this process.
    with ThreadPoolExecutor(1) as executor:
        ranked = zarn.sweep(BuyThenSell, {"size": [Decimal("0.02"), Decimal("0.04")]}, begin=BEGIN, end=END,
                            symbols=SYMBOLS, workdir=workdir, executor=executor, maximize="return_pct",
                            progress=False, history_size=5)
    assert_type(ranked, pa.Table)
    assert ranked.num_rows == 2 and ranked.column("error").null_count == 2

    helpers = Recorder()
    Backtest(helpers.attach(Helpers), None, BEGIN, END, SYMBOLS, history_size=5).launche()
    assert isinstance(helpers.strategy, Helpers) and len(helpers.strategy.bars) == 2 * 12
    return sheet
