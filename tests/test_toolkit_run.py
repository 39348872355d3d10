"""A scripted four-minute run of one spot pair and one swap, recorded and summarised; every figure below is
worked out by hand from the candles and the fee rates of SYMBOLS (HYPE taker 0.0004, BTC_SWAP taker 0.0005 and
maker 0.0002, leverage 10)."""

import datetime
from decimal import Decimal

import pytest

from conftest import SYMBOLS
from zarn import Backtest, Codes, Direction, Recorder, Side, Strategy, Summary, Timer

HYPE, BTC = Codes.HYPE, Codes.BTC_SWAP
CST = datetime.timezone(datetime.timedelta(hours=8))

# Orders by the minute whose timer places them (None: at start-up), as (code, direction, side, size, price).
PLAN = {
    None: [(HYPE, Direction.Long, Side.Buy, 2, 30),  # fills at once at 25, taker fee in HYPE
           (BTC, Direction.Long, Side.Buy, 1, 95),  # rests at 100, fills at 90 the next minute as maker
           (BTC, Direction.Short, Side.Sell, 1, 200)],  # rests, cancelled at the first minute
    1: [(HYPE, Direction.Long, Side.Sell, 1, 26)],  # fills at 26 as taker
    2: [(BTC, Direction.Long, Side.Sell, 1, 100)],  # fills at 120 as taker and closes the long
}


class Scripted(Strategy):
    def __on_init__(self, params):
        super().__on_init__(params)
        self.place(None)

    def __on_timer__(self, timer):
        if timer == Timer.Minutely:
            if self.context.time.minute == 0:
                for order in list(self.context.symbols[BTC].position.orders.values()):
                    if order.side == Side.Sell:
                        self.context.cancel_order(BTC, order.id)
            self.place(self.context.time.minute)

    def place(self, minute):
        for code, direction, side, size, price in PLAN.get(minute, []):
            ok, _, message = self.context.place_order(code, direction, side, size, price, remark=f"at {minute}")
            assert ok, message


@pytest.fixture
def recorder(candle_files):
    candle_files.write(HYPE, "2024-01-01 00:00", [25, 24, 26, 27])
    candle_files.write(BTC, "2024-01-01 00:00", [100, 90, 110, 120])
    recorder = Recorder()
    Backtest(recorder.attach(Scripted), None, "2024-01-01 00:00", "2024-01-01 00:03", SYMBOLS,
             history_size=0).launche()
    return recorder


def at(minute):
    return datetime.datetime(2024, 1, 1, 0, minute, tzinfo=CST)


def test_every_fill_is_recorded_with_its_minute_price_and_fee(recorder):
    assert [(fill.time, fill.code, fill.direction, fill.side, fill.size, fill.price, fill.fee, fill.remark)
            for fill in recorder.fills] == [
        (at(0), HYPE, Direction.Long, Side.Buy, 2, 25, Decimal("0.0008"), "at None"),
        (at(1), BTC, Direction.Long, Side.Buy, 1, 90, Decimal("0.018"), "at None"),
        (at(2), HYPE, Direction.Long, Side.Sell, 1, 26, Decimal("0.0104"), "at 1"),
        (at(3), BTC, Direction.Long, Side.Sell, 1, 120, Decimal("0.06"), "at 2"),
    ]
    assert [(fill.notional, fill.fee_in_coin, fill.fee_value) for fill in recorder.fills] == [
        (50, True, Decimal("0.02")), (90, False, Decimal("0.018")), (26, False, Decimal("0.0104")),
        (120, False, Decimal("0.06"))]


def test_placed_and_cancelled_orders_are_counted_per_instrument(recorder):
    assert (recorder.placed, recorder.cancelled) == ({HYPE: 2, BTC: 3}, {BTC: 1})
    assert recorder.codes == [HYPE, BTC]


def test_the_account_is_sampled_at_start_up_and_every_minute(recorder):
    assert [(sample.time, sample.equity, sample.nav, sample.cash, sample.margin, sample.pnl)
            for sample in recorder.samples] == [
        (at(0), 2000, 2000, 1000, 1000, 0),
        # 2 HYPE bought for 50 less 0.0008 HYPE of fee: equity loses the 50, nav holds 1.9992 HYPE at 25.
        (at(0), 1950, Decimal("1999.98"), 950, 1000, 0),
        (at(1), Decimal("1947.9828"), Decimal("1997.9628"), 950, Decimal("999.982"), Decimal("-1.9992")),
        (at(2), Decimal("1996.9708"), Decimal("2021.9508"), Decimal("975.9896"), Decimal("999.982"),
         Decimal("20.9992")),
        # The long closed at 120 books 30 less the 0.06 fee into the margin.
        (at(3), Decimal("2007.91"), Decimal("2032.89"), Decimal("975.9896"), Decimal("1029.922"),
         Decimal("1.9984")),
    ]


def test_the_summary_has_the_return_drawdown_and_activity_of_the_run(recorder):
    summary = Summary.of(recorder)
    assert (summary.equity.start, summary.equity.end, summary.equity.total_return, summary.equity.max_drawdown) == (
        2000, Decimal("2007.91"), Decimal("0.003955"), Decimal("0.0260086"))
    assert (summary.nav.total_return, summary.nav.max_drawdown) == (Decimal("0.016445"), Decimal("0.0010186"))
    assert [(a.code, a.placed, a.cancelled, a.refused, a.fills, a.buys, a.sells, a.traded, a.fees, a.coin_fees)
            for a in summary.instruments] == [
        (HYPE, 2, 0, 0, 2, 1, 1, 76, Decimal("0.0304"), Decimal("0.0008")),
        (BTC, 3, 1, 0, 2, 1, 1, 210, Decimal("0.078"), 0),
    ]
    assert (summary.total("fills"), summary.total("fees")) == (4, Decimal("0.1084"))


def test_the_summary_table(recorder):
    assert Summary.of(recorder).table() == """\
summary 2024-01-01 00:00 to 2024-01-01 00:03 (+08:00), 5 samples
                  start       end  return  max drawdown
nav            2,000.00  2,032.89   1.64%        -0.10%
engine equity  2,000.00  2,007.91   0.40%        -2.60%

instrument  placed  cancelled  refused  fills  buys  sells  traded (USDC)  fees (USDC)  fees in coin
HYPE             2          0        0      2     1      1          76.00       0.0304   0.0008 HYPE
BTC_SWAP         3          1        0      2     1      1         210.00       0.0780
total            5          1        0      4     2      2         286.00       0.1084

nav: what the account is worth, cash + margin + spot coins at their last price + unrealised swap P&L
engine equity: Context.get_equity(), cash + margin + unrealised P&L (spot coins count by their P&L only)
cancelled: by the strategy, or by the engine when a market order or a stop could not be paid at its fill
refused: placements order entry refused for lack of cash, margin or position, or an oco link it could not make
fees (USDC): spot buy fees are charged in the coin bought; they are valued here at their fill price"""
