import datetime

import pytest

from zarn import Backtest, Codes, Context, Direction, OrderStatus, Side, Strategy

BTC, HYPE = Codes.BTC_SWAP, Codes.HYPE


class Reads(Strategy):
    """Buys HYPE and opens a BTC_SWAP short; at each fill and every minute, reads the figures both ways."""

    def __init__(self):
        self.fills, self.pnl, self.rows = [], [], []

    def __on_init__(self, params):
        self.context.place_order(HYPE, Direction.Long, Side.Buy, "1.5", 200)
        self.context.place_order(BTC, Direction.Short, Side.Sell, "0.25", 50)

    def __on_order__(self, order):
        if order.status != OrderStatus.Complete:
            return
        context = self.context
        symbol = context.symbols[order.code]
        side = symbol.position.long if order.direction == Direction.Long else symbol.position.short
        nanos = (context.time - Context.nanos_to_time(0)) // datetime.timedelta(microseconds=1) * 1000
        by_property = (nanos, order.deal_size, order.deal_price, order.deal_fee, side.size.total, side.price,
                       context.cash.total, context.margin.total)
        self.fills.append((context.fill_figures(order), by_property))
        fields = (order.id, order.code, order.direction, order.side, order.remark, order.kind, order.liquidation)
        self.rows.append((context.fill_row(order), context.fill_figures(order) + fields))

    def __on_timer__(self, timer):
        self.pnl.append((self.context.pnl_text(), self.context.pnl))


def run_reads(candle_files):
    """`Reads` over four minutes of BTC_SWAP and HYPE; the strategy, with what it read."""
    candle_files.write(BTC, "2024-01-01 00:00", [100.0, 101.5, 99.25, 98.0])
    candle_files.write(HYPE, "2024-01-01 00:00", [20.0, 20.5, 21.125, 19.0])
    strategy = Reads()
    Backtest(lambda: strategy, None, "2024-01-01 00:00", "2024-01-01 00:03",
             [(BTC, "0.0005", "0.0002", 10), (HYPE, "0.0004", "0.0001", 1)], history_size=0).launche()
    return strategy


def test_the_figures_read_as_text_are_the_properties_plain_texts(candle_files):
    strategy = run_reads(candle_files)
    assert len(strategy.fills) == 2 and strategy.pnl
    for texts, figures in strategy.fills:
        assert texts[0] == figures[0]
        assert list(texts[1:]) == [f"{figure:f}" for figure in figures[1:]]
    assert [text for text, _ in strategy.pnl] == [f"{pnl:f}" for _, pnl in strategy.pnl]
    assert any(pnl for _, pnl in strategy.pnl)


def test_a_fill_row_is_the_figures_then_the_orders_fields(candle_files):
    strategy = run_reads(candle_files)
    assert [row[9:] for row, _ in strategy.rows] == [(BTC, Direction.Short, Side.Sell, None, "limit", False),
                                                     (HYPE, Direction.Long, Side.Buy, None, "limit", False)]
    for row, read in strategy.rows:
        assert row == read


@pytest.mark.parametrize("method", ["fill_figures", "fill_row"])
def test_the_fill_reads_take_an_order_only(candle_files, method):
    candle_files.write(BTC, "2024-01-01 00:00", [100.0] * 3)
    seen = []

    class Asks(Strategy):
        def __on_init__(self, params):
            for argument in (1, self.context):
                with pytest.raises(TypeError) as raised:
                    getattr(self.context, method)(argument)
                seen.append(str(raised.value))

    Backtest(Asks, None, "2024-01-01 00:00", "2024-01-01 00:01", [(BTC, "0.0005", "0.0002", 10)],
             history_size=0).launche()
    assert seen == ["argument 'order': 'int' object cannot be converted to 'Order'",
                    "argument 'order': 'Context' object cannot be converted to 'Order'"]
    assert getattr(Context, method).__text_signature__ == "($self, order)"
    assert Context.pnl_text.__text_signature__ == "($self)"
