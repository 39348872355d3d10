import datetime
import pickle
from decimal import Decimal

import pandas as pd
import pytest

import results_run
from results_run import BTC, ETH, HYPE
from zarn import Codes, Direction, Recorder, Side, Timer
from zarn.results.tables import equity_table, fills_table, price_table, trades_table

CST = datetime.timezone(datetime.timedelta(hours=8))
# The engine rounds a figure whose digits outgrow its 96-bit coefficient, near the 28th digit; the recording
# adds the engine's own figures exactly.
ROUNDING = Decimal("1e-20")


def same_samples(recorded, engine):
    """Times, cash, margin and unrealised P&L are the engine's figures; equity and nav agree to its rounding."""
    assert [(s.time, s.cash, s.margin, s.pnl) for s in recorded] == [(s.time, s.cash, s.margin, s.pnl)
                                                                     for s in engine]
    assert all(abs(r.equity - e.equity) < ROUNDING and abs(r.nav - e.nav) < ROUNDING
               for r, e in zip(recorded, engine))


@pytest.fixture
def recorder(candle_files):
    return results_run.run(candle_files)


def test_the_recorded_samples_are_the_engines_own_figures_at_every_minute(recorder):
    # Taken by the strategy from the engine at each Minutely event; the recorder rebuilds them from the fills.
    engine = recorder.strategy.engine_samples
    assert len(engine) == 1 + 225 + 1  # start-up, every minute, stop
    same_samples(recorder.samples, engine[:-1])


@pytest.mark.parametrize("every", [Timer.Hourly, Timer.Daily])
def test_samples_of_a_longer_period_are_the_engines_figures_at_those_events(candle_files, every):
    recorder = results_run.run(candle_files, every)
    engine = recorder.strategy.engine_samples
    hourly = [sample for sample in engine[1:-1] if every == Timer.Hourly and sample.time.minute == 0]
    daily = [engine[1]]  # midnight is the first minute
    same_samples(recorder.samples, [engine[0], *(hourly if every == Timer.Hourly else daily), engine[-1]])


def test_the_equity_table_has_the_samples_as_floats_and_exact_figures(recorder):
    table = equity_table(recorder, exact=True)
    samples = recorder.samples
    assert table.column_names == ["time", "nav", "equity", "cash", "margin", "pnl", "drawdown", "equity_exact",
                                  "nav_exact", "cash_exact", "margin_exact", "pnl_exact"]
    assert table.num_rows == len(samples)
    for name in ("equity", "nav", "cash", "margin", "pnl"):
        exact = [getattr(sample, name) for sample in samples]
        assert [Decimal(value) for value in table.column(f"{name}_exact").to_pylist()] == exact
        assert table.column(name).to_pylist() == pytest.approx([float(value) for value in exact], rel=1e-12,
                                                                abs=1e-9)
    nav = [float(sample.nav) for sample in samples]
    peaks = [max(nav[: i + 1]) for i in range(len(nav))]
    assert table.column("drawdown").to_pylist() == pytest.approx([v / p - 1 for v, p in zip(nav, peaks)])
    assert min(table.column("drawdown").to_pylist()) < 0 == max(table.column("drawdown").to_pylist())
    assert "nav_exact" not in equity_table(recorder).column_names


def test_tables_in_pandas_have_zoned_times_categoricals_and_floats(recorder):
    equity = equity_table(recorder).to_pandas()
    fills = fills_table(recorder).to_pandas()
    trades = trades_table(recorder).to_pandas()
    assert str(equity["time"].dtype) == "datetime64[ns, UTC+08:00]"
    assert equity["time"].iloc[1] == pd.Timestamp("2024-01-01 00:00", tz=CST)
    assert str(fills["time"].dtype) == str(trades["entry_time"].dtype) == "datetime64[ns, UTC+08:00]"
    for frame, column in [(fills, "code"), (fills, "side"), (fills, "fee_unit"), (trades, "direction")]:
        assert isinstance(frame[column].dtype, pd.CategoricalDtype)
    assert set(fills["code"].cat.categories) == {"HYPE", "BTC_SWAP", "ETH_SWAP"}
    assert set(fills["fee_unit"]) == {"HYPE", "USDC"}
    assert all(str(frame[column].dtype) == "float64" for frame, column in [
        (equity, "nav"), (fills, "price"), (fills, "pnl"), (trades, "net_pnl"), (trades, "return")])
    assert str(trades["duration"].dtype) == "timedelta64[ns]"


def test_the_fills_table_has_every_fill_with_its_realised_pnl(recorder):
    table = fills_table(recorder)
    fills = recorder.fills
    assert table.column_names == ["time", "id", "code", "direction", "side", "kind", "size", "price", "fee",
                                  "fee_unit", "pnl", "remark", "liquidation", "size_exact", "price_exact", "fee_exact",
                                  "pnl_exact"]
    assert table.column("kind").to_pylist() == ["limit"] * len(fills)
    assert table.column("id").to_pylist() == [fill.id for fill in fills]
    assert [Decimal(value) for value in table.column("pnl_exact").to_pylist()] == [fill.pnl for fill in fills]
    assert table.column("code").to_pylist() == [str(fill.code) for fill in fills]
    # What a swap fill realises less its fee is exactly what it did to the margin.
    samples = recorder.samples
    swap = [fill for fill in fills if fill.code.is_swap()]
    assert sum(fill.pnl - fill.fee for fill in swap) == samples[-1].margin - samples[0].margin
    assert all(fill.pnl == 0 for fill in fills if fill.adds)


def test_the_trades_reconcile_to_the_change_of_the_nav(recorder):
    table = trades_table(recorder)
    samples = recorder.samples
    net = table.column("net_pnl_exact").to_pylist()
    assert abs(sum(net) - (samples[-1].nav - samples[0].nav)) < ROUNDING
    exits = table.column("exit_time").to_pylist()
    # Ten cycles close each side; the last cycle leaves all three open.
    assert exits.count(None) == 3 and len(exits) == 3 * 10
    opened = {(code, direction) for code, direction, exit_ in zip(
        table.column("code").to_pylist(), table.column("direction").to_pylist(), exits) if exit_ is None}
    assert opened == {("HYPE", "Long"), ("BTC_SWAP", "Long"), ("ETH_SWAP", "Short")}
    closed_open_pnl = [pnl for pnl, exit_ in zip(table.column("open_pnl").to_pylist(), exits) if exit_]
    assert closed_open_pnl == [0] * 27


def test_the_recording_is_a_value_that_outlives_the_run_and_pickles(recorder):
    recording = recorder.recording()
    copied = pickle.loads(pickle.dumps(recording))
    assert copied == recording and copied.codes == (HYPE, BTC, ETH) and copied.codes[0] is HYPE
    assert trades_table(copied).equals(trades_table(recorder))
    assert equity_table(copied).equals(equity_table(recorder))
    assert repr(recording) == ("Recording(2024-01-01 00:00 to 2024-01-01 03:44 +08:00, 226 samples every Minutely, "
                               f"{len(recording.fills)} fills: HYPE, BTC_SWAP, ETH_SWAP)")


def test_the_price_table_has_the_opening_price_of_every_minute_of_the_run(recorder):
    table = price_table(recorder, BTC)
    assert table.num_rows == 225
    assert table.column("open").to_pylist() == results_run.opens(BTC)[:225]
    assert table.column("time")[0].as_py() == datetime.datetime(2024, 1, 1, tzinfo=CST)
    with pytest.raises(KeyError) as raised:
        price_table(recorder, Codes.SOL_SWAP)
    assert raised.value.args[0] == "no prices of SOL_SWAP in the recording (instruments: HYPE, BTC_SWAP, ETH_SWAP)"


# One spot round trip bought in two fills, and one swap short reduced in two; figures worked out by hand.
HAND_PLAN = {
    0: [(HYPE, Direction.Long, Side.Buy, "2"), (ETH, Direction.Short, Side.Sell, "1")],
    1: [(HYPE, Direction.Long, Side.Buy, "1")],
    2: [(ETH, Direction.Short, Side.Buy, "0.5")],
    3: [(HYPE, Direction.Long, Side.Sell, "all"), (ETH, Direction.Short, Side.Buy, "all")],
}


def test_trades_worked_out_by_hand(candle_files, monkeypatch):
    monkeypatch.setattr(results_run, "PLAN", HAND_PLAN)
    candle_files.write(HYPE, "2024-01-01 00:00", [30, 20, 25, 22, 28, 28])
    candle_files.write(ETH, "2024-01-01 00:00", [3000, 2000, 1800, 1900, 1700, 1700])
    candle_files.write(BTC, "2024-01-01 00:00", [40000] * 6)
    recorder = Recorder()
    results_run.Backtest(recorder.attach(results_run.RoundTrips), None, "2024-01-01 00:00", "2024-01-01 00:05",
                         results_run.SYMBOLS, history_size=0).launche()
    rows = trades_table(recorder).to_pylist()
    assert [(row["code"], row["direction"]) for row in rows] == [("HYPE", "Long"), ("ETH_SWAP", "Short")]
    hype, eth = rows
    # HYPE: 2 at 20 (fee 0.0008 HYPE), 1 at 25 (fee 0.0004 HYPE), so 2.9988 held costing 39.984 + 24.99;
    # all sold at 28 for 83.9664, fee 0.03358656.
    assert hype["max_size"] == pytest.approx(2.9988)
    assert hype["entry_price"] == pytest.approx(65 / 3) and hype["exit_price"] == 28
    assert hype["gross_pnl_exact"] == Decimal("83.9664") - Decimal("39.984") - Decimal("24.99")
    assert hype["fees_exact"] == Decimal("0.016") + Decimal("0.01") + Decimal("0.03358656")
    assert hype["net_pnl_exact"] == hype["gross_pnl_exact"] - hype["fees_exact"]
    assert hype["return"] == pytest.approx(float(hype["net_pnl_exact"]) / 65)
    # ETH short: 1 at 2000 (fee 1), 0.5 back at 1900 (+50, fee 0.475), 0.5 at 1700 (+150, fee 0.425).
    assert (eth["max_size"], eth["entry_price"], eth["exit_price"]) == (1, 2000, 1800)
    assert (eth["gross_pnl_exact"], eth["fees_exact"], eth["net_pnl_exact"]) == (200, Decimal("1.9"),
                                                                                  Decimal("198.1"))
    assert eth["return"] == pytest.approx(198.1 / 2000)
    assert eth["entry_time"] == datetime.datetime(2024, 1, 1, 0, 1, tzinfo=CST)
    assert eth["duration"] == datetime.timedelta(minutes=3)
