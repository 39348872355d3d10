"""What candle files cover, and the check before a run that explains a range they do not cover."""

import pathlib
import runpy

import pyarrow as pa
import pytest

from conftest import candle_table, minute_nanos
from zarn import Backtest, CandleDataError, Codes, Strategy, check_data, data_range, launch, write_candles

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent / "examples"


def candles(first, count):
    """A pyarrow table of `count` minutes from `first` (at +08:00), in UTC."""
    ones = [1.0] * count
    return pa.table({"time": pa.array(minute_nanos(first, count), pa.timestamp("ns", tz="UTC")), "open": ones,
                     "high": ones, "low": ones, "close": ones, "volume": ones})


def write_gapped(candle_files, code, first, count, skip):
    """A candle file of `count` minutes from `first` less the minutes at the offsets in `skip`."""
    times = [t for i, t in enumerate(minute_nanos(first, count)) if i not in skip]
    candle_files.write(code, None, None, table=candle_table(None, [1] * len(times), times=times))


def test_the_range_of_a_file_is_its_first_and_last_minute_and_its_gaps(candle_files):
    candle_files.write(Codes.BTC_SWAP, "2024-01-01 00:00", [1] * 8)
    whole = data_range("BTC_SWAP")
    assert (whole.count, str(whole.first), str(whole.last), whole.gaps) == (
        8, "2024-01-01 00:00:00+08:00", "2024-01-01 00:07:00+08:00", ())
    assert str(whole) == "BTC_SWAP: 8 candles from 2024-01-01 00:00:00 +08:00 to 2024-01-01 00:07:00 +08:00, no gaps"
    write_gapped(candle_files, Codes.PURR, "2024-01-01 00:00", 12, {2, 3, 7})
    gapped = data_range(Codes.PURR, candle_files.root)
    assert str(gapped) == ("PURR: 9 candles from 2024-01-01 00:00:00 +08:00 to 2024-01-01 00:11:00 +08:00, 2 gaps: "
                           "2 minutes from 2024-01-01 00:02:00 +08:00 to 2024-01-01 00:03:00 +08:00; "
                           "1 minute at 2024-01-01 00:07:00 +08:00")
    minute = 60 * 10**9
    assert [((a - gapped.first_ns) // minute, (b - gapped.first_ns) // minute) for a, b in gapped.runs()] == [
        (0, 1), (4, 6), (8, 11)]
    # A gap's times are datetimes at +08:00 like the range's own, with the nanoseconds beside them.
    assert [(str(gap.first), str(gap.last), gap.minutes) for gap in gapped.gaps] == [
        ("2024-01-01 00:02:00+08:00", "2024-01-01 00:03:00+08:00", 2),
        ("2024-01-01 00:07:00+08:00", "2024-01-01 00:07:00+08:00", 1)]
    assert [(gap.first_ns - gapped.first_ns, gap.last_ns - gapped.first_ns) for gap in gapped.gaps] == [
        (2 * minute, 3 * minute), (7 * minute, 7 * minute)]


def test_an_empty_file_covers_nothing(candle_files):
    candle_files.write(Codes.HYPE, "2024-01-01 00:00", [])
    empty = data_range("HYPE")
    assert (empty.count, empty.first, empty.last, empty.runs()) == (0, None, None, [])
    assert str(empty) == "HYPE: no candles in data/spot/HYPE_USDC.feather"


def test_a_file_out_of_order_is_refused(candle_files):
    times = minute_nanos("2024-01-01 00:00", 3)
    candle_files.write(Codes.HYPE, None, None, table=candle_table(None, [1, 1, 1], times=[times[0], times[2], times[1]]))
    with pytest.raises(CandleDataError) as error:
        data_range("HYPE")
    assert str(error.value) == ("data/spot/HYPE_USDC.feather: row 3 at 2024-01-01 00:01:00 +08:00 is not after "
                                "the row before it, at 2024-01-01 00:02:00 +08:00")


def test_a_run_the_data_covers_passes(tmp_path):
    write_candles("BTC_SWAP", candles("2024-01-01 00:00", 30), tmp_path)
    check = check_data([Codes.BTC_SWAP], "2024-01-01 00:10", "2024-01-01 00:29", history_size=10, workdir=tmp_path)
    assert check.ok and check.short == ()


def test_the_explanation_names_each_instruments_range_what_fits_and_who_falls_short(tmp_path):
    write_candles("BTC_SWAP", candles("2024-01-01 00:00", 120), tmp_path)
    write_candles("ETH_SWAP", candles("2024-01-01 00:30", 60), tmp_path)
    check = check_data([(Codes.BTC_SWAP, "0.0003", "0.0001", 10), "ETH_SWAP", Codes.PURR], "2024-01-01 00:20",
                       "2024-01-01 01:50", history_size=20, workdir=tmp_path)
    assert check.short == (Codes.ETH_SWAP, Codes.PURR)
    assert check.explain() == (
        "The candle data does not cover this run. It needs every minute from 2024-01-01 00:00:00 +08:00 "
        "(history_size 20 before begin 2024-01-01 00:20:00 +08:00) through end 2024-01-01 01:50:00 +08:00:\n"
        "  BTC_SWAP: 120 candles from 2024-01-01 00:00:00 +08:00 to 2024-01-01 01:59:00 +08:00, no gaps\n"
        "  ETH_SWAP: 60 candles from 2024-01-01 00:30:00 +08:00 to 2024-01-01 01:29:00 +08:00, no gaps -- falls "
        "short: starts 30 min after the history start; ends 21 min before end\n"
        f"  PURR: no candle file at {tmp_path}/data/spot/PURR_USDC.feather -- falls short: its file is missing or unusable\n"
        "No begin and end fit until every instrument has a readable candle file.")


def test_fits_are_the_stretches_every_instrument_has_with_room_for_the_history(candle_files):
    write_gapped(candle_files, Codes.BTC_SWAP, "2024-01-01 00:00", 200, {50})
    write_gapped(candle_files, Codes.ETH_SWAP, "2024-01-01 00:10", 190, {100, 101})
    check = check_data([Codes.BTC_SWAP, Codes.ETH_SWAP], "2024-01-01 00:30", "2024-01-01 03:00", history_size=30)
    assert check.short == (Codes.BTC_SWAP, Codes.ETH_SWAP)
    assert check.explain().splitlines()[1:] == [
        "  BTC_SWAP: 199 candles from 2024-01-01 00:00:00 +08:00 to 2024-01-01 03:19:00 +08:00, 1 gap: 1 minute at "
        "2024-01-01 00:50:00 +08:00 -- falls short: 1 gap inside, the first 1 minute at 2024-01-01 00:50:00 +08:00",
        "  ETH_SWAP: 188 candles from 2024-01-01 00:10:00 +08:00 to 2024-01-01 03:19:00 +08:00, 1 gap: 2 minutes from "
        "2024-01-01 01:50:00 +08:00 to 2024-01-01 01:51:00 +08:00 -- falls short: starts 10 min after the history "
        "start; 1 gap inside, the first 2 minutes from 2024-01-01 01:50:00 +08:00 to 2024-01-01 01:51:00 +08:00",
        # The longest shared stretches first.
        "With history_size 30, a run fits with begin from 2024-01-01 02:22:00 +08:00 with end up to "
        "2024-01-01 03:19:00 +08:00; or begin from 2024-01-01 01:21:00 +08:00 with end up to "
        "2024-01-01 01:49:00 +08:00; or begin from 2024-01-01 00:40:00 +08:00 with end up to "
        "2024-01-01 00:49:00 +08:00."]


def test_the_pre_flight_explanation_is_a_note_beside_the_engines_error(candle_files):
    write_candles("HYPE", candles("2024-01-01 00:00", 60), candle_files.root)
    backtest = Backtest(Strategy, None, "2024-01-01 00:30", "2024-01-01 01:30", [(Codes.HYPE, 0, 0, 1)],
                        history_size=10)
    with pytest.raises(RuntimeError) as error:
        launch(backtest, [Codes.HYPE])
    assert str(error.value) == "数据不完整. 交易对: HYPE"
    assert error.value.__notes__ == [
        "The candle data does not cover this run. It needs every minute from 2024-01-01 00:20:00 +08:00 "
        "(history_size 10 before begin 2024-01-01 00:30:00 +08:00) through end 2024-01-01 01:30:00 +08:00:\n"
        "  HYPE: 60 candles from 2024-01-01 00:00:00 +08:00 to 2024-01-01 00:59:00 +08:00, no gaps -- falls short: "
        "ends 31 min before end\n"
        "With history_size 10, a run fits with begin from 2024-01-01 00:10:00 +08:00 with end up to "
        "2024-01-01 00:59:00 +08:00."]


def test_a_run_the_data_covers_launches_as_usual(candle_files):
    write_candles("HYPE", candles("2024-01-01 00:00", 60), candle_files.root)
    backtest = Backtest(Strategy, None, "2024-01-01 00:30", "2024-01-01 00:40", [(Codes.HYPE, 0, 0, 1)],
                        history_size=10)
    launch(backtest, [Codes.HYPE])
    assert backtest.offset == 21  # the history and the eleven minutes run


def test_an_example_run_outside_the_sample_data_says_what_it_covers(tmp_path, monkeypatch, capsys):
    monkeypatch.chdir(tmp_path)
    example = runpy.run_path(str(EXAMPLES / "spot_grid.py"))
    with pytest.raises(SystemExit) as exit_info:
        example["run_example"]("spot_grid", "Grid.", example["run"],
                               ["--workdir", str(tmp_path / "demo"), "--begin", "2024-01-03 23:00", "--end",
                                "2024-01-04 01:00"])
    assert exit_info.value.code == 1
    assert capsys.readouterr().err == (
        "spot_grid: error: 数据不完整. 交易对: HYPE\n"
        "The candle data does not cover this run. It needs every minute from 2024-01-03 23:00:00 +08:00 "
        "(history_size 0 before begin 2024-01-03 23:00:00 +08:00) through end 2024-01-04 01:00:00 +08:00:\n"
        "  HYPE: 9321 candles from 2023-12-28 12:40:00 +08:00 to 2024-01-04 00:00:00 +08:00, no gaps -- falls short: "
        "ends 1 h before end\n"
        "  PURR: 9321 candles from 2023-12-28 12:40:00 +08:00 to 2024-01-04 00:00:00 +08:00, no gaps -- falls short: "
        "ends 1 h before end\n"
        "With history_size 0, a run fits with begin from 2023-12-28 12:40:00 +08:00 with end up to "
        "2024-01-04 00:00:00 +08:00.\n")


def test_no_fit_is_said_when_no_shared_stretch_holds_the_history(candle_files):
    write_gapped(candle_files, Codes.BTC_SWAP, "2024-01-01 00:00", 200, {50})
    check = check_data([Codes.BTC_SWAP], "2024-01-01 03:00", "2024-01-01 03:10", history_size=160)
    assert check.explain().splitlines()[-1] == ("No begin and end fit history_size 160 on all of these instruments: "
                                                "they share no 161 consecutive minutes.")


def test_an_example_runs_on_imported_candles_without_writing_the_sample_ones(tmp_path, monkeypatch, capsys):
    monkeypatch.chdir(tmp_path)
    for code in ("HYPE", "PURR"):
        write_candles(code, candles("2024-05-01 00:00", 90), tmp_path / "own")
    before = {path: path.read_bytes() for path in (tmp_path / "own").rglob("*.feather")}
    example = runpy.run_path(str(EXAMPLES / "spot_grid.py"))
    example["run_example"]("spot_grid", "Grid.", example["run"], ["--workdir", str(tmp_path / "own"), "--own-data",
                                                                  "--begin", "2024-05-01 00:30", "--end",
                                                                  "2024-05-01 01:29"])
    lines = capsys.readouterr().out.splitlines()
    assert lines[0] == f"spot_grid: using the candle files in {tmp_path / 'own' / 'data'}"
    assert "summary 2024-05-01 00:30 to 2024-05-01 01:29 (+08:00), 61 samples" in lines
    assert {path: path.read_bytes() for path in (tmp_path / "own").rglob("*.feather")} == before
