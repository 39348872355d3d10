import gzip
import os
import threading
import zipfile

import pyarrow as pa
import pyarrow.ipc as ipc
import pytest

from conftest import SHANGHAI
from zarn import CandleDataError, Codes
from zarn.data.csv_import import csv_import, main

PROG = "python -m zarn.csv_import"
T0 = 1709251200  # 2024-03-01 00:00:00 UTC, 08:00 at +08:00
MINUTE_NS = 60 * 10**9
VALUES = [(100.0, 101.0, 99.0, 100.5, 3.0), (100.5, 102.0, 100.0, 101.0, 2.25), (101.0, 101.5, 100.5, 101.0, 0.0)]
ROWS = "".join(f"{{{i}}},{','.join(f'{v:g}' for v in row)}\n" for i, row in enumerate(VALUES))
HEADER = "time,open,high,low,close,volume\n"
REPAIR = " (give --repair, or repair=True, to leave such candles out)"

EXPECTED_SCHEMA = pa.schema([
    pa.field("time", pa.timestamp("ns", tz=SHANGHAI), nullable=False),
    *(pa.field(name, pa.float64(), nullable=False) for name in ("open", "high", "low", "close", "volume")),
    pa.field("finish", pa.bool_(), nullable=False),
])


def columns_of(times, values):
    return {"time": times, **{name: [row[i] for row in values] for i, name in
                              enumerate(("open", "high", "low", "close", "volume"))}, "finish": [True] * len(times)}


GOOD = columns_of([(T0 + 60 * i) * 10**9 for i in range(3)], VALUES)


@pytest.fixture
def write_csv(tmp_path):
    def write(text, name="candles.csv"):
        path = tmp_path / name
        if name.endswith(".gz"):
            path.write_bytes(gzip.compress(text.encode()))
        elif name.endswith(".zip"):
            with zipfile.ZipFile(path, "w") as archive:
                archive.writestr("klines.csv", text)
        else:
            path.write_text(text)
        return path

    return write


def stored(path):
    table = ipc.open_file(path).read_all()
    columns = table.to_pydict()
    columns["time"] = table.column("time").cast(pa.int64()).to_pylist()
    return table.schema, columns


def files_under(folder):
    return sorted(str(path.relative_to(folder)) for path in folder.rglob("*") if path.is_file())


def rows(header, times):
    return header + ROWS.format(*times)


def epoch(scale):
    return [(T0 + 60 * i) * scale for i in range(3)]


@pytest.mark.parametrize("text, columns", [
    (rows(HEADER, epoch(1000)), None),
    (rows("open_time,Open,High,Low,Close,Volume\n", epoch(1000)), None),
    (rows(" Timestamp , OPEN,high,Low ,close,VOL\n", epoch(1000)), None),
    (rows("date,o,h,l,c,base_volume\n", epoch(1000)), None),
    (rows("Open Time,open-price,High,Low,Close,Base Volume\n", epoch(1000)).replace("open-price", "open_price"),
     None),
    (rows("", epoch(1000)), "time,open,high,low,close,volume"),
    (rows("t,a,b,c,d,e\n", epoch(1000)), "time,open,high,low,close,volume"),
])
def test_header_styles_are_recognised_or_named(write_csv, tmp_path, text, columns):
    path = csv_import("BTC_SWAP", write_csv(text), tmp_path, columns=columns and columns.split(",")).path
    assert stored(path) == (EXPECTED_SCHEMA, GOOD)


def test_columns_out_of_order_and_extra_ones_are_skipped(write_csv, tmp_path):
    text = "".join(f"{v},{c},7,{t},{o},{h},{lo},x\n" for t, (o, h, lo, c, v) in zip(epoch(1000), VALUES))
    path = csv_import("HYPE", write_csv(text), tmp_path, columns="volume,close,-,time,open,high,low".split(",")).path
    assert path == tmp_path / "data/spot/HYPE_USDC.feather"
    assert stored(path)[1] == GOOD


@pytest.mark.parametrize("times, options, how", [
    (epoch(1), {}, "epoch seconds (by magnitude)"),
    (epoch(1000), {}, "epoch milliseconds (by magnitude)"),
    (epoch(10**6), {}, "epoch microseconds (by magnitude)"),
    (epoch(10**9), {}, "epoch nanoseconds (by magnitude)"),
    (epoch(1000), {"unit": "ms"}, "epoch milliseconds"),
    ([f"{t}.0" for t in epoch(1)], {}, "epoch seconds (by magnitude)"),
    (["2024-03-01T00:00:00Z", "2024-03-01T00:01Z", "2024-03-01 00:02:00.000Z"], {},
     "ISO 8601 text with its offset"),
    (["2024-03-01T08:00:00+08:00", "2024-03-01T03:01:00+0300", "2024-02-29T19:02-05"], {},
     "ISO 8601 text with its offset"),
    (["2024-03-01 08:00", "2024-03-01 08:01:00", "2024-03-01T08:02"], {"tz": "+08:00"}, "ISO 8601 text in +08:00"),
    (["2024-03-01 00:00", "2024-03-01 00:01", "2024-03-01 00:02"], {"tz": "Europe/London"},
     "ISO 8601 text in Europe/London"),
    (["2024-02-29 19:00", "2024-02-29 19:01", "2024-02-29 19:02"], {"tz": "America/New_York"},
     "ISO 8601 text in America/New_York"),
])
def test_each_time_form_reads_the_same_instants_and_says_how(write_csv, tmp_path, times, options, how):
    imported = csv_import("BTC_SWAP", write_csv(rows(HEADER, times)), tmp_path, **options)
    assert stored(imported.path)[1] == GOOD
    assert imported.summary().splitlines()[0] == f"read {tmp_path}/candles.csv: 3 rows, times as {how}"


SECONDS = ("time,open,high,low,close,volume\n"
           f"{T0},10,11,9,10.5,1\n{T0 + 20},10.5,12,10,11,2\n{T0 + 40},11,11.5,8,9,3\n"
           f"{T0 + 60},9,9.5,8.5,9.2,4\n{T0 + 75},9.2,9.9,9.1,9.8,0.5\n")


def test_seconds_are_aggregated_into_minutes(write_csv, tmp_path):
    imported = csv_import("ETH_SWAP", write_csv(SECONDS), tmp_path)
    assert stored(imported.path)[1] == columns_of([T0 * 10**9, (T0 + 60) * 10**9],
                                                  [(10.0, 12.0, 8.0, 9.0, 6.0), (9.0, 9.9, 8.5, 9.8, 4.5)])
    assert imported.summary().splitlines()[1] == "aggregated 5 rows finer than a minute into 2 one-minute candles"




def test_gaps_are_filled_at_the_previous_close_and_reported(write_csv, tmp_path):
    text = HEADER + f"{T0},1,2,0.5,1.5,10\n{T0 + 180},2,3,1,2.5,7\n{T0 + 240},2.5,3,2,2,1\n{T0 + 360},2,2,2,2,2\n"
    imported = csv_import("PURR", write_csv(text), tmp_path, fill_gaps=True)
    assert stored(imported.path)[1] == columns_of([(T0 + 60 * i) * 10**9 for i in range(7)], [
        (1.0, 2.0, 0.5, 1.5, 10.0), (1.5, 1.5, 1.5, 1.5, 0.0), (1.5, 1.5, 1.5, 1.5, 0.0), (2.0, 3.0, 1.0, 2.5, 7.0),
        (2.5, 3.0, 2.0, 2.0, 1.0), (2.0, 2.0, 2.0, 2.0, 0.0), (2.0, 2.0, 2.0, 2.0, 2.0)])
    assert imported.summary().splitlines()[1:] == [
        "filled 3 minutes missing in 2 gaps with flat candles at the close before, volume 0; the longest: "
        "2 minutes from 2024-03-01 08:01:00 +08:00 to 2024-03-01 08:02:00 +08:00",
        f"wrote {tmp_path}/data/spot/PURR_USDC.feather: 7 candles from 2024-03-01 08:00:00 +08:00 to "
        "2024-03-01 08:06:00 +08:00"]


def test_several_files_in_any_order_overlapping_where_they_agree(write_csv, tmp_path):
    lines = [f"{t},{','.join(f'{v:g}' for v in row)}\n" for t, row in zip(epoch(1000), VALUES)]
    late = write_csv(HEADER + lines[1] + lines[2], "march-b.csv.gz")
    early = write_csv("open_time,open,high,low,close,volume\n" + lines[0] + lines[1], "march-a.zip")
    imported = csv_import("BTC_SWAP", [late, early], tmp_path)
    assert stored(imported.path)[1] == GOOD
    assert imported.summary().splitlines() == [
        f"read {late}: 2 rows, times as epoch milliseconds (by magnitude)",
        f"read {early}: 2 rows, times as epoch milliseconds (by magnitude)",
        f"wrote {tmp_path}/data/swap/BTC_USDC_USDC.feather: 3 candles from 2024-03-01 08:00:00 +08:00 to "
        "2024-03-01 08:02:00 +08:00"]


@pytest.mark.parametrize("line_end", ["\r\n", "\r"], ids=["crlf", "cr"])
def test_a_utf8_byte_order_mark_and_crlf_or_cr_lines_are_read(tmp_path, line_end):
    path = tmp_path / "candles.csv"
    path.write_bytes(b"\xef\xbb\xbf" + rows(HEADER, epoch(1000)).replace("\n", line_end).encode())
    assert stored(csv_import("BTC_SWAP", path, tmp_path).path)[1] == GOOD


@pytest.mark.parametrize("name", ["candles.csv", "candles.csv.gz", "candles.zip"])
def test_a_pipe_is_read_to_its_end(write_csv, tmp_path, name):
    data = write_csv(rows(HEADER, epoch(1000)), name).read_bytes()
    pipe = tmp_path / f"pipe-{name}"
    os.mkfifo(pipe)

    def feed():
        with open(pipe, "wb") as writer:
            writer.write(data)

    feeder = threading.Thread(target=feed)
    feeder.start()
    try:
        imported = csv_import("BTC_SWAP", pipe, tmp_path / "out")
    finally:
        feeder.join(timeout=10)
    assert stored(imported.path)[1] == GOOD
    assert imported.summary().splitlines()[0] == f"read {pipe}: 3 rows, times as epoch milliseconds (by magnitude)"


def test_a_directory_is_no_csv_file(tmp_path):
    with pytest.raises(CandleDataError) as error:
        csv_import("BTC_SWAP", tmp_path, tmp_path)
    assert str(error.value) == f"{tmp_path}: a directory, not a CSV file"
    assert files_under(tmp_path) == []


# Rows 2 and 3 are impossible; once they are left out, 08:01 and 08:02 are missing.
IMPOSSIBLE = (HEADER + f"{T0},1,1,1,1,1\n{T0 + 60},0,1,0,0,1\n{T0 + 120},1,1,2,1,1\n{T0 + 180},1,1,1,1,1\n"
              f"{T0 + 240},1,1,1,1,1\n")


def test_repair_leaves_out_impossible_candles_and_the_gap_rules_apply_to_the_rest(write_csv, tmp_path):
    path = write_csv(IMPOSSIBLE)
    with pytest.raises(CandleDataError) as error:
        csv_import("BTC_SWAP", path, tmp_path, repair=True)
    assert str(error.value).startswith(f"{path}: 2 minutes missing in 1 gap (give --fill-gaps")
    assert files_under(tmp_path) == ["candles.csv"]
    imported = csv_import("BTC_SWAP", path, tmp_path, repair=True, fill_gaps=True)
    assert imported.summary().splitlines()[:2] == [
        f"read {path}: 5 rows, times as epoch seconds (by magnitude)",
        f"dropped 2 impossible candles (repair), the first: {path}: row 2: open 0.0 is not above 0"]
    assert stored(imported.path)[1]["volume"] == [1.0, 0.0, 0.0, 1.0, 1.0]


def test_repair_of_nothing_but_impossible_candles_writes_nothing(write_csv, tmp_path):
    path = write_csv(HEADER + f"{T0},1,1,1,1,-1\n")
    with pytest.raises(CandleDataError) as error:
        csv_import("BTC_SWAP", path, tmp_path, repair=True)
    assert str(error.value) == f"{path}: no candles left once the 1 impossible ones are dropped"
    assert files_under(tmp_path) == ["candles.csv"]


def test_command_repairs_on_request(write_csv, tmp_path, capsys):
    path = write_csv(IMPOSSIBLE)
    main(["BTC_SWAP", str(path), "--output", str(tmp_path), "--repair", "--fill-gaps"])
    assert capsys.readouterr().out.splitlines()[1] == (
        f"dropped 2 impossible candles (repair), the first: {path}: row 2: open 0.0 is not above 0")


def many_gaps(count):
    return HEADER + "".join(f"{T0 + 180 * i},1,1,1,1,1\n{T0 + 180 * i + 60},1,1,1,1,1\n" for i in range(count + 1))


@pytest.mark.parametrize("name, text, options, message", [
    ("candles.csv", "", {}, "{p}: empty first line, expected a header or a first candle"),
    ("candles.csv", HEADER, {}, "{p}: no candles"),
    ("candles.csv", rows("", epoch(1000)), {},
     f"{{p}}: the first line '{T0 * 1000},100,101,99,100.5,3' is no header: name the columns in order with "
     "--columns (or columns=), such as --columns time,open,high,low,close,volume"),
    ("candles.csv", rows("time,open,high,low,close,quote_volume\n", epoch(1)), {},
     "{p}: no column for volume among 'time', 'open', 'high', 'low', 'close', 'quote_volume': name the columns "
     "in order with --columns (or columns=), such as --columns time,open,high,low,close,volume"),
    ("candles.csv", "date,timestamp,open,high,low,close,volume\n", {},
     "{p}: the columns 'date' and 'timestamp' could both be the time: name the columns with --columns "
     "(or columns=)"),
    ("candles.csv", rows(HEADER, epoch(1)), {"columns": ["time", "open", "high", "low", "close"]},
     "{p}: --columns lacks volume (it names the columns in order, such as time,open,high,low,close,volume, with - "
     "for a column to skip)"),
    ("candles.csv", rows(HEADER, epoch(1)), {"columns": "time,open,high,low,close,volume,-".split(",")},
     "{p}: --columns names 7 columns where the data has 6"),
    ("candles.csv", rows(HEADER, ["2024-03-01 00:00", "2024-03-01 00:01", "2024-03-01 00:02"]), {},
     "{p}: the times have no zone offset (such as '2024-03-01 00:00'): give their zone with --tz (an IANA name "
     "such as Europe/London, or an offset such as +08:00), or tz= from Python"),
    ("candles.csv", rows(HEADER, ["2024-03-01 00:00Z", "2024-03-01 00:01", "2024-03-01 00:02Z"]), {},
     "{p}: row 2: time '2024-03-01 00:01' has no offset where row 1 has one: give every time with an offset, or "
     "none and --tz"),
    ("candles.csv", rows(HEADER, ["2024-03-01 00:00", "2024/03/01 00:01", "2024-03-01 00:02"]), {"tz": "UTC"},
     "{p}: row 2: time '2024/03/01 00:01' is neither an epoch count nor ISO 8601 text such as "
     "2024-03-01T00:00:00Z"),
    ("candles.csv", rows(HEADER, ["2024-03-01 00:00", "2024-03-01 00:01", "2024-03-01 00:02"]), {"tz": "Mars/Base"},
     "{p}: cannot read the times in Mars/Base: Cannot locate or parse timezone 'Mars/Base': Mars/Base not found in "
     "timezone database"),
    ("candles.csv", rows(HEADER, ["2024-03-31 00:58", "2024-03-31 00:59", "2024-03-31 01:00"]),
     {"tz": "Europe/London"},
     "{p}: row 3: cannot read the times in Europe/London: Timestamp doesn't exist in timezone 'Europe/London': "
     "2024-03-31 01:00:00.000000000 is in a gap between\n2024-03-31 01:00:00 GMT and\n2024-03-31 02:00:00 BST which "
     "are both equivalent to\n2024-03-31 01:00:00 UTC"),
    ("candles.csv", rows(HEADER, [T0, T0 * 1000, T0 + 120]), {},
     f"{{p}}: the epoch times mix magnitudes: {T0} reads as seconds, {T0 * 1000} as milliseconds (give --unit "
     "or unit=)"),
    ("candles.csv", rows(HEADER, [f"{T0}.5", T0 + 60, T0 + 120]), {},
     f"{{p}}: row 1: time {T0}.5 is not a whole epoch count"),
    ("candles.csv", rows(HEADER, [T0 * 10**9, T0 + 60, T0 + 120]), {"unit": "ms"},
     f"{{p}}: row 1: time {T0 * 10**9} in epoch milliseconds lies outside the years 1677 to 2262"),
    ("candles.csv", HEADER + f"{T0},100,1O1,99,100.5,3\n", {},
     "{p}: In CSV column #2: CSV conversion error to double: invalid value '1O1'"),
    ("candles.csv", HEADER + f"{T0},100,101,99,100.5\n", {},
     f"{{p}}: CSV parse error: Expected 6 columns, got 5: {T0},100,101,99,100.5"),
    ("candles.csv", HEADER + f"{T0},100,101,99,100.5,3\n{T0 + 60},100,101,99,100.5,\n", {},
     "{p}: row 2: volume is empty" + REPAIR),
    ("candles.csv", HEADER + f"{T0},nan,101,99,100.5,3\n", {}, "{p}: row 1: open nan is not a finite number" + REPAIR),
    ("candles.csv", HEADER + f"{T0},inf,101,99,100.5,3\n", {}, "{p}: row 1: open inf is not a finite number" + REPAIR),
    *(("candles.csv", HEADER + f"{T0},1,1,1,1,1\n{T0 + 60},{values}\n", {}, f"{{p}}: row 2: {fault}" + REPAIR)
      for values, fault in [
        ("0,1,0,0,1", "open 0.0 is not above 0"),
        ("-5,1,-6,-5,1", "open -5.0 is not above 0"),
        ("1,1,2,1,1", "low 2.0 is above high 1.0"),
        ("3,2,1,1.5,1", "open 3.0 is above high 2.0"),
        ("1.5,2,1,0.5,1", "close 0.5 is below low 1.0"),
        ("1,1,1,1,-1", "volume -1.0 is negative"),
        ("1,1,1,1,inf", "volume inf is not a finite number"),
        ("5e-324,5e-324,5e-324,5e-324,1", "open 5e-324 lies outside the prices the engine holds, 1e-28 to 7.9e+28"),
        ("1e29,1e29,1e29,1e29,1", "open 1e+29 lies outside the prices the engine holds, 1e-28 to 7.9e+28"),
    ]),
    ("candles.csv", HEADER + f"{T0},1,1,1,1,1\n1e20,1,1,1,1,1\n", {},
     "{p}: row 2: time 1e+20 lies outside the years 1677 to 2262 in any epoch unit"),
    ("candles.csv", HEADER + f"{T0},1,1,1,1,1\n-9223372036854775808,1,1,1,1,1\n", {},
     "{p}: row 2: time -9223372036854775808 lies outside the years 1677 to 2262 in any epoch unit"),
    *(("candles.csv", rows(HEADER, ["2024-06-30T23:58:00Z", time, "2024-06-30T23:59:00Z"]), {},
       f"{{p}}: row 2: time '{time}' is no time of ISO 8601 between the years 1677 and 2262 (a leap second, such "
       "as 23:59:60, cannot be held either)") for time in ["2024-06-30T23:59:60Z", "3000-01-01T00:00:00Z"]),
    ("candles.csv", HEADER + "".join(f"{T0 + t},1,1,1,1,1\n" for t in (0, 300, 600, 601, 900, 1200)),
     {"fill_gaps": True},
     "{p}: the candles mix bar sizes: most are 5 minutes apart (such as 2024-03-01 08:00:00 +08:00 and "
     "2024-03-01 08:05:00 +08:00), some 1 second (such as 2024-03-01 08:10:00 +08:00 and 2024-03-01 08:10:01 "
     "+08:00); give candles of one size, a minute or finer"),
    # Milliseconds before 1973 have the magnitude of seconds.
    ("candles.csv", rows(HEADER, [0, 60_000, 120_000]), {},
     "{p}: the candles are 1000 minutes apart or more (such as 1970-01-01 08:00:00 +08:00 and 1970-01-02 "
     "00:40:00 +08:00); a backtest steps one minute at a time and needs one-minute candles, it cannot invent the "
     "opens inside longer ones (the times were read as epoch seconds by their magnitude; if they are "
     "milliseconds, give --unit ms, or unit=\"ms\")"),
    ("candles.csv", "time,open,high,low,close,volume", {}, "{p}: no candles"),
    ("candles.csv", HEADER + f"{T0},1,1,1,1,1\n{T0 + 300},1,1,1,1,1\n{T0 + 900},1,1,1,1,1\n", {},
     "{p}: the candles are 5 minutes apart or more (such as 2024-03-01 08:00:00 +08:00 and 2024-03-01 08:05:00 "
     "+08:00); a backtest steps one minute at a time and needs one-minute candles, it cannot invent the opens "
     "inside longer ones"),
    ("candles.csv", HEADER + f"{T0 + 30},1,1,1,1,1\n{T0 + 90},1,1,1,1,1\n", {},
     "{p}: row 1: time 2024-03-01 08:00:30 +08:00 is not on a whole minute, and no two candles are less than a "
     "minute apart to be aggregated: a one-minute candle is stamped with the minute it opens"),
    ("candles.csv", HEADER + f"{T0 + 30},1,1,1,1,1\n", {},
     "{p}: row 1: time 2024-03-01 08:00:30 +08:00 is not on a whole minute, and no two candles are less than a "
     "minute apart to be aggregated: a one-minute candle is stamped with the minute it opens"),
    ("candles.csv", HEADER + f"{T0},1,1,1,1,1\n{T0 + 60},1,1,1,1,1\n{T0 + 60},1,1.5,1,1.5,1\n", {},
     "{p} row 2 and {p} row 3 both hold 2024-03-01 08:01:00 +08:00 but differ: high 1.0 and 1.5"),
    ("candles.csv", HEADER + f"{T0},1,1,1,1,1\n{T0 + 60},1,1,1,1,1\n{T0 + 240},1,1,1,1,1\n{T0 + 360},1,1,1,1,1\n",
     {}, "{p}: 3 minutes missing in 2 gaps (give --fill-gaps, or fill_gaps=True, to write each missing minute as a "
         "flat candle at the close before it with volume 0):\n"
         "  2 minutes from 2024-03-01 08:02:00 +08:00 to 2024-03-01 08:03:00 +08:00\n"
         "  1 minute at 2024-03-01 08:05:00 +08:00"),
    ("candles.csv", many_gaps(12), {},
     "{p}: 12 minutes missing in 12 gaps (give --fill-gaps, or fill_gaps=True, to write each missing minute as a "
     "flat candle at the close before it with volume 0):\n" +
     "".join(f"  1 minute at 2024-03-01 08:{3 * i + 2:02}:00 +08:00\n" for i in range(10)) + "  and 2 more gaps"),
    ("candles.csv.gz", HEADER + f"{T0},1,1,1,1,1\n{T0 + 60},1,1,1,1,1\n{T0 + 180},1,1,1,1,1\n", {},
     "{p}: 1 minute missing in 1 gap (give --fill-gaps, or fill_gaps=True, to write each missing minute as a flat "
     "candle at the close before it with volume 0):\n  1 minute at 2024-03-01 08:02:00 +08:00"),
])
def test_refusals_say_why_and_write_nothing(write_csv, tmp_path, name, text, options, message):
    path = write_csv(text, name)
    with pytest.raises(CandleDataError) as error:
        csv_import("BTC_SWAP", path, tmp_path, **options)
    assert str(error.value) == message.format(p=path)
    assert files_under(tmp_path) == [name]


def test_overlapping_files_that_disagree_are_refused(write_csv, tmp_path):
    first = write_csv(HEADER + f"{T0},1,1,1,1,1\n{T0 + 60},1,1,1,1,1\n", "a.csv")
    second = write_csv(HEADER + f"{T0 + 60},1,1,1,1,2\n{T0 + 120},1,1,1,1,1\n", "b.csv")
    with pytest.raises(CandleDataError) as error:
        csv_import("BTC_SWAP", [second, first], tmp_path)
    assert str(error.value) == (f"{second} row 1 and {first} row 2 both hold 2024-03-01 08:01:00 +08:00 but "
                                "differ: volume 2.0 and 1.0")
    assert files_under(tmp_path) == ["a.csv", "b.csv"]


@pytest.mark.parametrize("build, message", [
    (lambda path: path.write_bytes(b"not gzip"), "{p}: not a readable gzip file ("),
    (lambda path: path.write_bytes(b"not zip"), "{p}: not a readable zip archive (File is not a zip file)"),
])
def test_unreadable_archives_are_refused(tmp_path, build, message):
    path = tmp_path / ("x.csv.gz" if "gzip" in message else "x.zip")
    build(path)
    with pytest.raises(CandleDataError) as error:
        csv_import("BTC_SWAP", path, tmp_path)
    assert str(error.value).startswith(message.format(p=path))
    assert files_under(tmp_path) == [path.name]


def test_a_zip_must_hold_one_csv(tmp_path):
    path = tmp_path / "two.zip"
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr("a.csv", HEADER)
        archive.writestr("b.csv", HEADER)
    with pytest.raises(CandleDataError) as error:
        csv_import("BTC_SWAP", path, tmp_path)
    assert str(error.value) == f"{path}: a zip archive of candles holds one CSV file; this one holds a.csv, b.csv"


def test_a_file_that_is_not_utf8_is_refused(tmp_path):
    path = tmp_path / "candles.csv"
    path.write_bytes(b"\xfftime,open,high,low,close,volume\n")
    with pytest.raises(CandleDataError) as error:
        csv_import("BTC_SWAP", path, tmp_path)
    assert str(error.value) == f"{path}: not a UTF-8 text file"


def test_a_refused_import_leaves_the_existing_candle_file_as_it_was(write_csv, tmp_path):
    path = csv_import("BTC_SWAP", write_csv(rows(HEADER, epoch(1))), tmp_path).path
    before = path.read_bytes()
    with pytest.raises(CandleDataError):
        csv_import("BTC_SWAP", write_csv(rows(HEADER, [T0, T0 + 60, T0 + 600])), tmp_path)
    assert path.read_bytes() == before
    assert files_under(tmp_path) == ["candles.csv", "data/swap/BTC_USDC_USDC.feather"]


NAMING = ("(give a member name of Codes, such as BTC_SWAP or PURR: the 214 spot pairs are named by their coin, the "
          "181 swaps by their coin and _SWAP; zarn.Codes.members() lists them all)")


# The instruments whose coin is, or nearly is, the name's, in any case; none when no coin comes close.
@pytest.mark.parametrize("name, guess", [
    ("BTC", ", perhaps BTC_SWAP or UBTC"),
    ("btc_swap", ", perhaps BTC_SWAP or UBTC"),
    ("0G_SWAP", ", perhaps _0G_SWAP"),
    ("FOO_SWAP", ""),
])
def test_an_unknown_instrument_is_refused_before_reading_with_the_names_it_resembles(tmp_path, name, guess):
    with pytest.raises(CandleDataError) as error:
        csv_import(name, tmp_path / "missing.csv", tmp_path)
    assert str(error.value) == f"unknown instrument '{name}'{guess} {NAMING}"


def test_command_writes_and_describes_the_file(write_csv, tmp_path, capsys):
    text = rows("", ["2024-03-01 00:00", "2024-03-01 00:01", "2024-03-01 00:03"])
    main(["ETH_SWAP", str(write_csv(text)), "--output", str(tmp_path), "--columns", "time,open,high,low,close,volume",
          "--tz", "UTC", "--fill-gaps"])
    assert capsys.readouterr().out == (
        f"read {tmp_path}/candles.csv: 3 rows, times as ISO 8601 text in UTC\n"
        "filled 1 minute missing in 1 gap with flat candles at the close before, volume 0; the longest: 1 minute at "
        "2024-03-01 08:02:00 +08:00\n"
        f"wrote {tmp_path}/data/swap/ETH_USDC_USDC.feather: 4 candles from 2024-03-01 08:00:00 +08:00 to "
        "2024-03-01 08:03:00 +08:00\n")


@pytest.mark.parametrize("instrument, csv_name, message", [
    ("PURR", "missing.csv", "[Errno 2] No such file or directory: '{tmp}/missing.csv'"),
    ("PURR", "candles.csv", "{tmp}/candles.csv: the times have no zone offset (such as '2024-03-01 00:00'): give "
                            "their zone with --tz (an IANA name such as Europe/London, or an offset such as +08:00), "
                            "or tz= from Python"),
    ("purr", "candles.csv", f"unknown instrument 'purr', perhaps PURR, PURR_SWAP, PURRO or PURRPS {NAMING}"),
])
def test_command_reports_faults(write_csv, tmp_path, capsys, instrument, csv_name, message):
    write_csv(rows(HEADER, ["2024-03-01 00:00", "2024-03-01 00:01", "2024-03-01 00:02"]))
    with pytest.raises(SystemExit) as exit_info:
        main([instrument, str(tmp_path / csv_name), "--output", str(tmp_path)])
    assert exit_info.value.code == 1
    assert capsys.readouterr().err == f"{PROG}: error: {message.format(tmp=tmp_path)}\n"
    assert files_under(tmp_path) == ["candles.csv"]


def test_the_instrument_may_be_given_as_a_member(write_csv, tmp_path):
    assert csv_import(Codes.SOL_SWAP, write_csv(rows(HEADER, epoch(1))), tmp_path).code == Codes.SOL_SWAP


def test_no_files_is_refused(tmp_path):
    with pytest.raises(CandleDataError) as error:
        csv_import("BTC_SWAP", [], tmp_path)
    assert str(error.value) == "no CSV files given"
    assert files_under(tmp_path) == []
