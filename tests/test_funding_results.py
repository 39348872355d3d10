"""Funding and liquidation in the results: per trade and on the sheet, the fills marked, the summary's lines, and
the trades' net P&L (plus the shortfall) summing exactly to the change of the NAV."""

from decimal import Decimal

import pyarrow as pa
import pytest

from zarn import (Backtest, Codes, Direction, Recorder, Side, Strategy, Summary, fills_table, stats, trades_table,
                  write_funding)

BTC, ETH = Codes.BTC_SWAP, Codes.ETH_SWAP
LONG, SHORT, BUY, SELL = Direction.Long, Direction.Short, Side.Buy, Side.Sell
HOUR_S = 3600
BEGIN_S = 1704040200  # 2024-01-01 00:30 +08:00


def plan_strategy(plan):
    """A strategy placing plan["init"] from __on_init__ and plan["HH:MM"] at the tick of that minute."""

    class Planned(Strategy):
        def __on_init__(self, params):
            self.place("init")

        def __on_backtest_tick__(self):
            self.place(self.context.time.strftime("%H:%M"))

        def place(self, key):
            for order in plan.get(key, ()):
                ok, _, message = self.context.place_order(*order)
                assert ok, message

    return Planned


def run(candle_files, prices, plan, end, *, margin=1000, funding=False, liquidation=False):
    """A recorded run from 00:30 (or 00:00 with liquidation) over `prices` per instrument."""
    begin = "2024-01-01 00:00" if liquidation else "2024-01-01 00:30"
    for code, opens in prices.items():
        candle_files.write(code, begin, opens)
    recorder = Recorder()
    Backtest(recorder.attach(plan_strategy(plan)), None, begin, end, [(code, "0.0005", "0.0002", 10) for code in prices],
             cash=0, margin=margin, history_size=0, funding=funding, liquidation=liquidation).launche()
    return recorder


def nav_change(recorder):
    samples = recorder.samples
    return samples[-1].nav - samples[0].nav


@pytest.fixture
def funded(candle_files):
    """Long 2 and short 1 of BTC_SWAP at 100 from 00:30; the long closed at 02:30 at 100; funding at 01:00, 02:00
    and 03:00 at opens of 110, 90 and 105."""
    write_funding(BTC, pa.table({"time": [BEGIN_S - 1800 + h * HOUR_S for h in range(4)],
                                 "rate": [0.0003, 0.0001, -0.0002, 0.00005]}), candle_files.root, unit="s")
    opens = [100.0] * 181
    opens[30], opens[90], opens[150] = 110.0, 90.0, 105.0
    plan = {"init": [(BTC, LONG, BUY, 2, 100), (BTC, SHORT, SELL, 1, 100)], "02:29": [(BTC, LONG, SELL, 2, 100)]}
    return run(candle_files, {BTC: opens}, plan, "2024-01-01 03:30", funding=True)


def test_funding_goes_to_the_trades_that_held_through_it(funded):
    trades = trades_table(funded).to_pylist()
    long, short = trades
    # The long paid 2 * 110 * 0.0001 at 01:00 and earned 2 * 90 * 0.0002 at 02:00; it was closed at 02:30 for no
    # move, paying 0.1 in fees each way.
    assert (long["direction"], long["gross_pnl_exact"], long["fees_exact"], long["funding_exact"],
            long["net_pnl_exact"]) == ("Long", 0, Decimal("0.2"), Decimal("0.014"), Decimal("-0.186"))
    # The short earned 0.011, paid 0.018, earned 0.00525, and is still open at 100.
    assert (short["funding_exact"], short["net_pnl_exact"]) == (Decimal("-0.00175"), Decimal("-0.05175"))
    assert long["funding"] == pytest.approx(0.014)
    # The closing fill realised no move: the funding the long booked is not in its P&L.
    assert [fill.pnl for fill in funded.fills] == [0, 0, 0]
    assert long["net_pnl_exact"] + short["net_pnl_exact"] == nav_change(funded) == Decimal("-0.23775")


def test_the_sheet_and_the_summary_show_the_funding(funded):
    sheet = stats(funded)
    assert (sheet["funding"], sheet["funding_BTC_SWAP"]) == (Decimal("0.01225"), Decimal("0.01225"))
    assert (sheet["liquidations"], sheet["shortfall"]) == (0, 0)
    assert sheet["net_pnl_BTC_SWAP"] == Decimal("-0.23775")
    lines = Summary.of(funded).table().splitlines()
    assert ("funding (USDC): 0.0123 (BTC_SWAP 0.0123); negative when paid, positive when earned, at each funding "
            "time size x opening price x rate") in lines
    assert not any(line.startswith(("liquidations", "shortfall")) for line in lines)


def test_a_run_without_funding_or_liquidation_shows_neither(candle_files):
    recorder = run(candle_files, {BTC: [100.0, 101.0]}, {"init": [(BTC, LONG, BUY, 1, 100)]}, "2024-01-01 00:31")
    sheet = stats(recorder)
    assert (sheet["funding"], sheet["liquidations"], sheet["shortfall"]) == (0, 0, 0)
    assert not any(line.startswith(("funding", "liquidations", "shortfall"))
                   for line in Summary.of(recorder).table().splitlines())
    assert trades_table(recorder).column("funding_exact").to_pylist() == [0]


@pytest.mark.parametrize("prices, plan, closed_pnl, shortfall", [
    # A long of 1 at 1000 on a margin of 200 that gaps to 700: -300 realised, 0.35 taker fee, 100.85 short.
    ({BTC: [1000.0, 700.0, 720.0]}, {"init": [(BTC, LONG, BUY, 1, 1000)]}, [-300], Decimal("100.85")),
    # Cross margin: the long loses 190 and a short of ETH 60 at once; both close, 51.035 short.
    ({BTC: [1000.0, 810.0], ETH: [100.0, 160.0]}, {"init": [(BTC, LONG, BUY, 1, 1000), (ETH, SHORT, SELL, 1, 100)]},
     [-190, -60], Decimal("51.035")),
])
def test_liquidation_fills_are_marked_and_the_trades_plus_the_shortfall_make_the_nav_change(
        candle_files, prices, plan, closed_pnl, shortfall):
    end = f"2024-01-01 00:{len(next(iter(prices.values()))) - 1:02d}"
    recorder = run(candle_files, prices, plan, end, margin=200, liquidation=True)
    fills = fills_table(recorder).to_pylist()
    closing = [fill for fill in fills if fill["liquidation"]]
    assert [fill["pnl_exact"] for fill in closing] == closed_pnl
    assert [fill["liquidation"] for fill in fills].count(False) == len(plan["init"])
    sheet = stats(recorder)
    assert (sheet["liquidations"], sheet["shortfall"]) == (1, shortfall)
    net = sum(trades_table(recorder).column("net_pnl_exact").to_pylist(), Decimal(0))
    assert net + shortfall == nav_change(recorder) == -200
    lines = Summary.of(recorder).table().splitlines()
    assert any(line.startswith("liquidations: 1 event: the swap account fell below") for line in lines)
    assert f"shortfall (USDC): {shortfall:.4f}: the closing left the margin below zero; the exchange's insurance " \
           "fund took it, so the margin restarted at 0" in lines


def test_the_report_shows_the_funding_and_marks_the_liquidations(candle_files, funded, tmp_path):
    pytest.importorskip("bokeh")
    from zarn import report
    from zarn.reporting.marks import price_marks

    page = report(funded, tmp_path / "funded.html").read_text(encoding="utf-8")
    assert "Cumulative funding (negative: paid)" in page
    liquidated = run(candle_files, {BTC: [1000.0, 700.0, 720.0]}, {"init": [(BTC, LONG, BUY, 1, 1000)]},
                     "2024-01-01 00:02", margin=200, liquidation=True).recording()
    (crosses,) = [marks for marks in price_marks("BTC_SWAP", fills_table(liquidated)) if marks.tag == "liquidations"]
    assert (crosses.kind.label, crosses.kind.marker, list(crosses.data["price"])) == ("liquidation", "x", [700.0])
    page = report(liquidated, tmp_path / "liquidated.html").read_text(encoding="utf-8")
    assert "Cumulative funding" not in page and '"liquidation"' in page

