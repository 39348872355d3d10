"""Funding files from Python: the CSV and table imports with their refusals, what a file covers, the check before a
run, the synthetic sample funding, and a run over what they write."""

import pyarrow as pa
import pyarrow.ipc as ipc
import pytest

from zarn import Backtest, CandleDataError, Codes, Direction, Side, Strategy, check_data, data_range, write_funding
from zarn.data.csv_import import funding_csv_import, main
from zarn.data.sample import write_sample_data

PROG = "python -m zarn.csv_import"
H0 = 1709251200000  # 2024-03-01 08:00:00 +08:00, in milliseconds
HOUR = 3_600_000


def read_back(path):
    table = ipc.open_file(str(path)).read_all()
    return [(time.value // 10**6, rate) for time, rate in zip(table["time"], table["rate"].to_pylist())]


@pytest.fixture
def write_csv(tmp_path):
    def write(text, name="funding.csv"):
        path = tmp_path / name
        path.write_text(text)
        return path

    return write


def test_a_funding_export_is_floored_to_its_minutes_and_written_where_the_engine_reads_it(write_csv, tmp_path):
    path = write_csv(f"symbol,fundingTime,fundingRate,markPrice\nBTC,{H0 + 2 * HOUR + 7},0.0003,1\n"
                     f"BTC,{H0},0.0001,1\nBTC,{H0 + HOUR + 1},-0.00005,1\n")
    imported = funding_csv_import("BTC_SWAP", path, tmp_path)
    assert imported.path == tmp_path / "data" / "funding" / "BTC_USDC_USDC.feather"
    assert read_back(imported.path) == [(H0, 0.0001), (H0 + HOUR, -0.00005), (H0 + 2 * HOUR, 0.0003)]
    assert imported.summary() == (
        f"read {path}: 3 rows, times as epoch milliseconds (by magnitude)\n"
        "floored 2 times off the minute to the minute\n"
        f"wrote {imported.path}: 3 funding records from 2024-03-01 08:00:00 +08:00 to 2024-03-01 10:00:00 +08:00")


def test_overlapping_exports_keep_a_record_given_twice_once(write_csv, tmp_path):
    first = write_csv(f"time,rate\n{H0},0.0001\n{H0 + HOUR},0.0002\n", "a.csv")
    second = write_csv(f"time,rate\n{H0 + HOUR},0.0002\n{H0 + 2 * HOUR},0.0003\n", "b.csv")
    imported = funding_csv_import("BTC_SWAP", [second, first], tmp_path)
    assert [rate for _, rate in read_back(imported.path)] == [0.0001, 0.0002, 0.0003]


@pytest.mark.parametrize("code, text, message", [
    ("BTC_SWAP", f"time,rate\n{H0},0.0001\n{H0 + 30_000},0.0002\n",
     "{csv} row 1 and {csv} row 2 both fall in the minute 2024-03-01 08:00:00 +08:00 (times 2024-03-01 08:00:00 "
     "+08:00 and 2024-03-01 08:00:30 +08:00, rates 0.0001 and 0.0002): a funding time takes one record"),
    ("BTC_SWAP", f"time,rate\n{H0},0.0001\n{H0},0.0002\n",
     "{csv} row 1 and {csv} row 2 both fall in the minute 2024-03-01 08:00:00 +08:00 (times 2024-03-01 08:00:00 "
     "+08:00 and 2024-03-01 08:00:00 +08:00, rates 0.0001 and 0.0002): a funding time takes one record"),
    ("BTC_SWAP", f"time,rate\n{H0},\n", "{csv}: row 1: rate is empty"),
    ("BTC_SWAP", f"time,rate\n{H0},nan\n", "{csv}: row 1: rate nan is not a finite number"),
    ("BTC_SWAP", f"time,premium\n{H0},0.0001\n", "{csv}: no column for rate among 'time', 'premium': name the "
                                                 "columns in order with --columns (or columns=), such as --columns "
                                                 "time,rate"),
    ("BTC_SWAP", "time,rate\n", "{csv}: no funding records"),
    ("PURR", f"time,rate\n{H0},0.0001\n", "PURR is a spot pair: only swaps pay funding"),
])
def test_refused_funding_imports_say_why_and_keep_the_existing_file(write_csv, tmp_path, code, text, message):
    kept = write_funding("BTC_SWAP", pa.table({"time": [H0], "rate": [0.0009]}), tmp_path, unit="ms").path
    before = kept.read_bytes()
    path = write_csv(text)
    with pytest.raises(CandleDataError) as raised:
        funding_csv_import(code, path, tmp_path)
    assert str(raised.value) == message.format(csv=path)
    assert kept.read_bytes() == before
    assert sorted(p.name for p in kept.parent.iterdir()) == ["BTC_USDC_USDC.feather"]


def test_the_command_imports_funding_and_refuses_fill_gaps(write_csv, tmp_path, capsys):
    path = write_csv(f"ts,funding_rate\n{H0 // 1000},0.0001\n")
    main(["BTC_SWAP", str(path), "--funding", "--output", str(tmp_path)])
    assert capsys.readouterr().out.splitlines()[-1].endswith("1 funding records from 2024-03-01 08:00:00 +08:00 "
                                                             "to 2024-03-01 08:00:00 +08:00")
    with pytest.raises(SystemExit):
        main(["BTC_SWAP", str(path), "--funding", "--fill-gaps", "--output", str(tmp_path)])
    assert "--fill-gaps is for candles: a funding file may have holes, which pay no funding" in capsys.readouterr().err
    with pytest.raises(SystemExit) as exited:
        main(["BTC_SWAP", str(write_csv("time,rate\n1,x\n")), "--funding", "--output", str(tmp_path)])
    assert exited.value.code == 1
    assert capsys.readouterr().err.startswith(f"{PROG}: error: ")


def test_a_dataframe_with_a_datetime_index_and_a_zone(tmp_path):
    pandas = pytest.importorskip("pandas")
    frame = pandas.DataFrame({"funding_rate": [0.0001, 0.0002]},
                             index=pandas.DatetimeIndex(["2024-03-01 00:00", "2024-03-01 01:00"], name="time"))
    imported = write_funding(Codes.ETH_SWAP, frame, tmp_path, tz="UTC")
    assert read_back(imported.path) == [(H0, 0.0001), (H0 + HOUR, 0.0002)]


def test_the_range_of_a_funding_file_lists_its_holes(tmp_path):
    hours = [0, 1, 4, 5, 9]
    write_funding("BTC_SWAP", pa.table({"time": [H0 + h * HOUR for h in hours], "rate": [0.0001] * 5}), tmp_path,
                  unit="ms")
    covered = data_range("BTC_SWAP", tmp_path, funding=True)
    assert (covered.count, len(covered.holes)) == (5, 2)
    assert str(covered) == (
        "BTC_SWAP: 5 funding records from 2024-03-01 08:00:00 +08:00 to 2024-03-01 17:00:00 +08:00, 2 holes (no "
        "funding paid): 2 hours from 2024-03-01 10:00:00 +08:00 to 2024-03-01 11:00:00 +08:00; 3 hours from "
        "2024-03-01 14:00:00 +08:00 to 2024-03-01 16:00:00 +08:00")


@pytest.mark.parametrize("end, ok, tail", [
    ("2024-01-01 02:30", True, "  BTC_SWAP: 4 funding records from 2024-01-01 00:00:00 +08:00 to 2024-01-01 "
                               "03:00:00 +08:00, no hour without one"),
    ("2024-01-01 04:10", False, "  BTC_SWAP: 4 funding records from 2024-01-01 00:00:00 +08:00 to 2024-01-01 "
                                "03:00:00 +08:00, no hour without one -- falls short: ends 1 h before the last hour"),
])
def test_check_data_with_funding_covers_the_swaps_funding(tmp_path, end, ok, tail):
    write_sample_data(tmp_path, ["BTC_SWAP", "PURR"], "2024-01-01 00:00", "2024-01-01 05:00", history=0)
    write_funding("BTC_SWAP", pa.table({"time": [1704038400 + h * 3600 for h in range(4)], "rate": [0.0001] * 4}),
                  tmp_path, unit="s")
    check = check_data(["BTC_SWAP", "PURR"], "2024-01-01 00:00", end, history_size=0, workdir=tmp_path, funding=True)
    assert check.ok is ok
    assert check.explain().splitlines()[-1] == tail
    assert check_data(["BTC_SWAP"], "2024-01-01 00:00", "2024-01-01 04:10", 0, tmp_path).ok


class HoldOne(Strategy):
    made: list["HoldOne"] = []

    def __on_init__(self, params):
        HoldOne.made.append(self)
        ok, _, message = self.context.place_order(Codes.BTC_SWAP, Direction.Long, Side.Buy, 1, 45000)
        assert ok, message


def test_the_sample_funding_is_synthetic_hourly_and_pays_in_a_run(tmp_path, monkeypatch):
    paths = write_sample_data(tmp_path, ["BTC_SWAP", "PURR"], "2024-01-01 00:00", "2024-01-01 06:00", history=30,
                              funding=True)
    assert [path.relative_to(tmp_path).as_posix() for path in paths][-1] == "data/funding/BTC_USDC_USDC.feather"
    covered = data_range("BTC_SWAP", tmp_path, funding=True)
    assert (covered.count, covered.holes, str(covered.first)) == (8, (), "2023-12-31 23:00:00+08:00")
    rates = ipc.open_file(str(paths[-1])).read_all()["rate"].to_pylist()
    assert all(abs(rate) <= 0.0005 for rate in rates) and len(set(rates)) == 8
    monkeypatch.chdir(tmp_path)
    backtest = Backtest(HoldOne, None, "2024-01-01 00:00", "2024-01-01 06:00", [(Codes.BTC_SWAP, 0, 0, 10)], cash=0, margin=10000,
                        history_size=30, funding=True)
    backtest.launche()
    # Paid or earned at 01:00 through 06:00: the position is opened at 00:00, before matching, after funding.
    side = HoldOne.made[-1].context.symbols[Codes.BTC_SWAP].position.long
    assert side.funding != 0 and HoldOne.made[-1].context.margin.total == 10000 + side.funding


def test_a_damaged_funding_file_is_refused_in_plain_words(tmp_path):
    path = tmp_path / "data" / "funding" / "BTC_USDC_USDC.feather"
    path.parent.mkdir(parents=True)
    path.write_bytes(b"ARROW1 but cut short")
    with pytest.raises(CandleDataError, match=r"damaged or not an Arrow IPC file, so the engine cannot read it"):
        data_range("BTC_SWAP", tmp_path, funding=True)
    check = check_data(["BTC_SWAP"], "2024-01-01", "2024-01-02", 0, tmp_path, funding=True)
    assert check.funding_short == (Codes.BTC_SWAP,)
    assert check.explain().splitlines()[-1].endswith("-- falls short: its file is missing or unusable")


def test_launch_with_funding_explains_a_missing_funding_file(tmp_path, monkeypatch):
    from zarn import launch

    write_sample_data(tmp_path, ["BTC_SWAP"], "2024-01-01 00:00", "2024-01-01 02:00", history=0)
    monkeypatch.chdir(tmp_path)
    backtest = Backtest(Strategy, None, "2024-01-01 00:00", "2024-01-01 02:00", [(Codes.BTC_SWAP, 0, 0, 10)],
                        history_size=0, funding=True)
    with pytest.raises(RuntimeError) as raised:
        launch(backtest, [Codes.BTC_SWAP], funding=True)
    assert str(raised.value).startswith("资金费率数据缺失. 交易对: BTC_SWAP, 缺失范围: 2024-01-01 00:00:00 +08:00 - "
                                        "2024-01-01 02:00:00 +08:00")
    (note,) = raised.value.__notes__
    assert note.splitlines()[-1] == (f"  BTC_SWAP: no funding file at {tmp_path}/data/funding/BTC_USDC_USDC.feather "
                                     "-- falls short: its file is missing or unusable")
