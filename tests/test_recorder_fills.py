from zarn import Backtest, Codes, Direction, OrderStatus, Recorder, Side, Strategy

BTC = Codes.BTC_SWAP


def test_fills_read_during_the_run_are_those_so_far_in_one_list(candle_files):
    candle_files.write(BTC, "2024-01-01 00:00", [100.0, 102.0, 104.0, 103.0])
    recorder, seen = Recorder(), []

    class OpensThenCloses(Strategy):
        def __on_init__(self, params):
            self.context.place_order(BTC, Direction.Long, Side.Buy, 2, 200)

        def __on_order__(self, order):
            if order.status == OrderStatus.Complete:
                fills = recorder.fills
                seen.append((fills, [(fill.side, fill.size, fill.pnl) for fill in fills]))
                if order.side == Side.Buy:
                    self.context.place_order(BTC, Direction.Long, Side.Sell, 2, 50)

    Backtest(recorder.attach(OpensThenCloses), None, "2024-01-01 00:00", "2024-01-01 00:03",
             [(BTC, "0.0005", "0.0002", 10)], history_size=0).launche()
    assert [figures for _, figures in seen] == [[(Side.Buy, 2, 0)], [(Side.Buy, 2, 0), (Side.Sell, 2, 4)]]
    assert all(fills is recorder.fills for fills, _ in seen)
    assert recorder.recording().fills == tuple(recorder.fills)
