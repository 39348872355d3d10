"""Candles written from Python: pandas DataFrames in any zone and pyarrow tables take the road of the CSV import."""

import os

import pyarrow as pa
import pyarrow.ipc as ipc
import pytest

from zarn import CandleDataError, write_candles

pd = pytest.importorskip("pandas")

T0 = 1709251200  # 2024-03-01 00:00:00 UTC
MINUTES = [(T0 + 60 * i) * 10**9 for i in range(3)]
PRICES = {"open": [1.0, 2.0, 3.0], "high": [1.5, 2.5, 3.5], "low": [0.5, 1.5, 2.5], "close": [1.25, 2.25, 3.25],
          "volume": [10.0, 20.0, 30.0]}


def stored(path):
    table = ipc.open_file(path).read_all()
    return table.column("time").cast(pa.int64()).to_pylist(), {name: table.column(name).to_pylist() for name in PRICES}


def files_under(folder):
    return sorted(str(path.relative_to(folder)) for path in folder.rglob("*") if path.is_file())


@pytest.mark.parametrize("make, how", [
    (lambda: pd.DataFrame(PRICES, index=pd.date_range("2024-02-29 19:00", periods=3, freq="min",
                                                      tz="America/New_York")), "timestamps in America/New_York"),
    (lambda: pd.DataFrame(PRICES, index=pd.date_range("2024-03-01 09:00", periods=3, freq="min",
                                                      tz="Asia/Tokyo").rename("Open Time")), "timestamps in Asia/Tokyo"),
    (lambda: pd.DataFrame({"timestamp": [t // 10**6 for t in MINUTES], **PRICES}),
     "epoch milliseconds (by magnitude)"),
    (lambda: pd.DataFrame({"Date": ["2024-03-01T00:00Z", "2024-03-01T00:01Z", "2024-03-01T00:02Z"], **PRICES}),
     "ISO 8601 text with its offset"),
    (lambda: pa.table({"time": pa.array(MINUTES, pa.timestamp("ns", tz="UTC")), **PRICES}), "timestamps in UTC"),
    (lambda: pa.record_batch({"open_time": [t // 10**9 for t in MINUTES], **PRICES}), "epoch seconds (by magnitude)"),
])
def test_frames_and_tables_in_any_zone_become_the_same_candles(tmp_path, make, how):
    imported = write_candles("BTC_SWAP", make(), tmp_path)
    assert stored(imported.path) == (MINUTES, PRICES)
    assert imported.summary().splitlines()[0] == f"read the data: 3 rows, times as {how}"


def test_a_naive_index_needs_its_zone(tmp_path):
    frame = pd.DataFrame(PRICES, index=pd.date_range("2024-03-01 08:00", periods=3, freq="min"))
    with pytest.raises(CandleDataError) as error:
        write_candles("BTC_SWAP", frame, tmp_path)
    assert str(error.value) == ("the data: the timestamps have no time zone: give their zone with tz= (an IANA name "
                                "such as Europe/London, or an offset such as +08:00), or make them zone-aware")
    assert files_under(tmp_path) == []
    assert stored(write_candles("BTC_SWAP", frame, tmp_path, tz="+08:00").path) == (MINUTES, PRICES)


def test_seconds_in_a_frame_are_aggregated_and_gaps_filled(tmp_path):
    index = pd.DatetimeIndex(["2024-03-01 00:00:00", "2024-03-01 00:00:30", "2024-03-01 00:02:10"], tz="UTC")
    frame = pd.DataFrame({"Open": [1, 2, 3], "High": [2, 4, 3], "Low": [1, 1, 3], "Close": [2, 3, 3],
                          "Vol": [5, 6, 7]}, index=index)
    imported = write_candles("ETH_SWAP", frame, tmp_path, fill_gaps=True)
    assert stored(imported.path) == (MINUTES, {"open": [1.0, 3.0, 3.0], "high": [4.0, 3.0, 3.0],
                                               "low": [1.0, 3.0, 3.0], "close": [3.0, 3.0, 3.0],
                                               "volume": [11.0, 0.0, 7.0]})
    assert imported.summary().splitlines()[1:3] == [
        "aggregated 3 rows finer than a minute into 3 one-minute candles",
        "filled 1 minute missing in 1 gap with flat candles at the close before, volume 0; the longest: 1 minute at "
        "2024-03-01 08:01:00 +08:00"]


@pytest.mark.parametrize("data, error, message", [
    ([1, 2], TypeError, "data must be a pyarrow Table or a pandas DataFrame, not list"),
    (pa.table({"time": MINUTES, **PRICES, "Close": [1.0, 1.0, 1.0]}), CandleDataError,
     "the data: the columns 'close' and 'Close' could both be the close: name the columns with --columns "
     "(or columns=)"),
    (pa.table({"time": MINUTES, **{**PRICES, "open": ["1", "x", "2"]}}), CandleDataError,
     "the data: the open column 'open' is not numbers: Failed to parse string: 'x' as a scalar of type double"),
    (pa.table({"time": pa.array([T0, 32503680000, T0 + 120], pa.timestamp("s", tz="UTC")), **PRICES}),
     CandleDataError, "the data: row 2: time 3000-01-01 00:00:00+00:00 lies outside the years 1677 to 2262"),
    (pa.table({"time": [T0, -2**63, T0 + 120], **PRICES}), CandleDataError,
     "the data: row 2: time -9223372036854775808 lies outside the years 1677 to 2262 in any epoch unit"),
    (pa.table({"time": pa.array([T0, 2**64 - 1, T0 + 120], pa.uint64()), **PRICES}), CandleDataError,
     "the data: row 2: time 18446744073709551615 lies outside the years 1677 to 2262 in any epoch unit"),
    (pa.table({"time": [float(T0), 1e20, T0 + 120.0], **PRICES}), CandleDataError,
     "the data: row 2: time 1e+20 lies outside the years 1677 to 2262 in any epoch unit"),
    (pd.DataFrame([[T0, 1.0, 1.5, 0.5, 1.25, 1.0, 2.0]], columns=["time", "open", "high", "low", "close", "volume",
                                                               "open"]), CandleDataError,
     "the data: the DataFrame has more than one column named 'open': each column needs a name of its own"),
])
def test_data_that_cannot_be_imported_is_refused(tmp_path, data, error, message):
    with pytest.raises(error) as raised:
        write_candles("BTC_SWAP", data, tmp_path)
    assert str(raised.value) == message
    assert files_under(tmp_path) == []


def test_the_write_is_atomic(tmp_path, monkeypatch):
    write_candles("BTC_SWAP", pa.table({"time": MINUTES, **PRICES}), tmp_path)
    before = files_under(tmp_path)

    def broken(*args):
        raise OSError("disk full")

    # The new file is complete beside the old one when the rename fails.
    monkeypatch.setattr(os, "replace", broken)
    with pytest.raises(OSError, match="disk full"):
        write_candles("BTC_SWAP", pa.table({"time": MINUTES[:2], **{k: v[:2] for k, v in PRICES.items()}}), tmp_path)
    assert files_under(tmp_path) == before
    assert stored(tmp_path / before[0]) == (MINUTES, PRICES)


def test_an_unknown_unit_is_refused(tmp_path):
    with pytest.raises(CandleDataError) as error:
        write_candles("BTC_SWAP", pa.table({"time": MINUTES, **PRICES}), tmp_path, unit="min")
    assert str(error.value) == "the data: unknown unit 'min' (give s, ms, us or ns)"
    assert files_under(tmp_path) == []
