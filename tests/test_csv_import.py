import pyarrow as pa
import pyarrow.ipc as ipc
import pytest

from conftest import SHANGHAI, minute_nanos
from zarn import Codes
from zarn.csv_import import CsvImportError, Imported, import_csv, main

PROG = "python -m zarn.csv_import"
HEADER = "time,open,high,low,close,volume\n"
GOOD_ROWS = ("2024-01-01 00:00,100,101,99,100.5,3\n"
             "2024-01-01 00:01,100.5,102,100,101,2.25\n"
             "2024-01-01 00:02:00,101,101.5,100.5,101,0\n")

EXPECTED_SCHEMA = pa.schema([
    pa.field("time", pa.timestamp("ns", tz=SHANGHAI), nullable=False),
    *(pa.field(name, pa.float64(), nullable=False) for name in ("open", "high", "low", "close", "volume")),
    pa.field("finish", pa.bool_(), nullable=False),
])

GOOD_COLUMNS = {
    "time": minute_nanos("2024-01-01 00:00", 3),
    "open": [100.0, 100.5, 101.0], "high": [101.0, 102.0, 101.5], "low": [99.0, 100.0, 100.5],
    "close": [100.5, 101.0, 101.0], "volume": [3.0, 2.25, 0.0], "finish": [True, True, True],
}


@pytest.fixture
def write_csv(tmp_path):
    def write(text, name="candles.csv"):
        path = tmp_path / name
        path.write_text(text)
        return path

    return write


def stored_columns(path):
    table = ipc.open_file(path).read_all()
    columns = table.to_pydict()
    columns["time"] = table.column("time").cast(pa.int64()).to_pylist()
    return table.schema, columns


def files_under(output):
    return sorted(str(path.relative_to(output)) for path in output.rglob("*") if path.is_file())


def test_a_good_csv_becomes_the_instruments_candle_file(write_csv, tmp_path):
    imported = import_csv(Codes.BTC_SWAP, write_csv(HEADER + GOOD_ROWS), tmp_path / "out")
    path = tmp_path / "out/data/swap/BTC_USDC_USDC.feather"
    assert imported == Imported(path, 3, GOOD_COLUMNS["time"][0], GOOD_COLUMNS["time"][-1])
    assert stored_columns(path) == (EXPECTED_SCHEMA, GOOD_COLUMNS)


def test_the_file_is_zstd_compressed(write_csv, tmp_path):
    path = import_csv("PURR", write_csv(HEADER + GOOD_ROWS), tmp_path).path
    data = path.read_bytes()
    batches = [message for message in ipc.MessageReader.open_stream(pa.py_buffer(data[8:]))
               if message.type == "record batch"]
    # A compressed body buffer is its uncompressed length followed by the frame; 3 eight-byte times come first.
    assert [message.body.to_pybytes()[:12] for message in batches] == [(24).to_bytes(8, "little") +
                                                                       b"\x28\xb5\x2f\xfd"]


def test_epoch_milliseconds_other_column_orders_and_extra_columns_are_read(write_csv, tmp_path):
    millis = [ns // 10**6 for ns in GOOD_COLUMNS["time"]]
    text = ("volume, close ,trades,time,open,high,low\n"
            f"3,100.5,7,{millis[0]},100,101,99\n"
            f"2.25,101,1,{millis[1]},100.5,102,100\n"
            f"\n"
            f"0,101,0,{millis[2]},101,101.5,100.5\n")
    path = import_csv("HYPE", write_csv(text), tmp_path).path
    assert path == tmp_path / "data/spot/HYPE_USDC.feather"
    assert stored_columns(path) == (EXPECTED_SCHEMA, GOOD_COLUMNS)


@pytest.mark.parametrize("text, message", [
    ("", ": empty file, expected a header line naming time, open, high, low, close, volume"),
    (HEADER, ": no candles after the header"),
    ("time,open,high,low,close\n2024-01-01 00:00,1,1,1,1\n",
     ":1: the header lacks volume (it needs time, open, high, low, close, volume)"),
    ("time,open,high,low,close,volume,open\n", ":1: the header names open more than once"),
    (HEADER + "2024-01-01 00:00,100,101,99,100.5\n", ":2: 5 fields where the header has 6"),
    (HEADER + GOOD_ROWS + "2024-01-01 00:02,101,101.5,100.5,101,0\n",
     ":5: duplicate of line 4, both at 2024-01-01 00:02:00 +08:00"),
    (HEADER + GOOD_ROWS + "2024-01-01 00:01,101,101.5,100.5,101,0\n",
     ":5: 2024-01-01 00:01:00 +08:00 is earlier than 2024-01-01 00:02:00 +08:00 on line 4; "
     "rows must be in time order"),
    (HEADER + GOOD_ROWS + "2024-01-01 00:04,101,101.5,100.5,101,0\n",
     ":5: 1 minute missing between 2024-01-01 00:02:00 +08:00 on line 4 and 2024-01-01 00:04:00 +08:00"),
    (HEADER + GOOD_ROWS + "\n2024-01-01 00:06,101,101.5,100.5,101,0\n",
     ":6: 3 minutes missing between 2024-01-01 00:02:00 +08:00 on line 4 and 2024-01-01 00:06:00 +08:00"),
    (HEADER + "2024/01/01 00:00,100,101,99,100.5,3\n",
     ":2: time '2024/01/01 00:00' is neither YYYY-MM-DD[ HH:MM[:SS]] at +08:00 nor epoch milliseconds"),
    (HEADER + "2024-01-01 00:00:30,100,101,99,100.5,3\n", ":2: time '2024-01-01 00:00:30' is not on a whole minute"),
    (HEADER + "1704038430000,100,101,99,100.5,3\n", ":2: time '1704038430000' is not on a whole minute"),
    (HEADER + "2262-04-13 00:00,100,101,99,100.5,3\n",
     ":2: time '2262-04-13 00:00' lies outside 1677-09-21 08:12:43 +08:00 to 2262-04-12 07:47:16 +08:00"),
    (HEADER + "2024-01-01 00:00,100,1O1,99,100.5,3\n", ":2: high '1O1' is not a number"),
    (HEADER + "2024-01-01 00:00,100,101,99,100.5,\n", ":2: volume '' is not a number"),
    (HEADER + "2024-01-01 00:00,nan,101,99,100.5,3\n", ":2: open 'nan' is not a finite number"),
    (HEADER + "2024-01-01 00:00,1e999,101,99,100.5,3\n", ":2: open '1e999' is not a finite number"),
    (HEADER + "²,100,101,99,100.5,3\n",
     ":2: time '²' is neither YYYY-MM-DD[ HH:MM[:SS]] at +08:00 nor epoch milliseconds"),
    (HEADER + GOOD_ROWS + "2024-01-01 00:03,101,101.5,100.5,101,\"" + "9" * 200000 + "\"\n",
     ":5: field larger than field limit (131072)"),
])
def test_faults_name_the_line_and_nothing_is_written(write_csv, tmp_path, text, message):
    csv_path = write_csv(text)
    with pytest.raises(CsvImportError) as error:
        import_csv("BTC_SWAP", csv_path, tmp_path)
    assert str(error.value) == f"{csv_path}{message}"
    assert files_under(tmp_path) == ["candles.csv"]


def test_a_refused_csv_leaves_the_existing_candle_file_as_it_was(write_csv, tmp_path):
    path = import_csv("BTC_SWAP", write_csv(HEADER + GOOD_ROWS), tmp_path).path
    before = path.read_bytes()
    with pytest.raises(CsvImportError):
        import_csv("BTC_SWAP", write_csv(HEADER + GOOD_ROWS + GOOD_ROWS), tmp_path)
    assert path.read_bytes() == before
    assert files_under(tmp_path) == ["candles.csv", "data/swap/BTC_USDC_USDC.feather"]


def test_a_file_that_is_not_utf8_is_refused(tmp_path):
    csv_path = tmp_path / "candles.csv"
    csv_path.write_bytes(HEADER.encode() + b"2024-01-01 00:00,\xff,1,1,1,1\n")
    with pytest.raises(CsvImportError, match=f"^{csv_path}: not a UTF-8 text file$"):
        import_csv("BTC_SWAP", csv_path, tmp_path)


def test_an_unknown_instrument_is_refused_before_reading(tmp_path):
    with pytest.raises(CsvImportError) as error:
        import_csv("BTC", tmp_path / "missing.csv", tmp_path)
    assert str(error.value) == "unknown instrument 'BTC' (give a member name of Codes, such as BTC_SWAP or PURR)"


def test_command_writes_and_describes_the_file(write_csv, tmp_path, capsys):
    main(["ETH_SWAP", str(write_csv(HEADER + GOOD_ROWS)), "--output", str(tmp_path)])
    assert capsys.readouterr().out == (f"wrote {tmp_path}/data/swap/ETH_USDC_USDC.feather: 3 candles from "
                                       "2024-01-01 00:00:00 +08:00 to 2024-01-01 00:02:00 +08:00\n")


@pytest.mark.parametrize("instrument, csv_name, message", [
    ("PURR", "missing.csv", "[Errno 2] No such file or directory: '{tmp}/missing.csv'"),
    ("PURR", "candles.csv", "{tmp}/candles.csv:2: 5 fields where the header has 6"),
    ("purr", "candles.csv", "unknown instrument 'purr' (give a member name of Codes, such as BTC_SWAP or PURR)"),
])
def test_command_reports_faults(write_csv, tmp_path, capsys, instrument, csv_name, message):
    write_csv(HEADER + "2024-01-01 00:00,100,101,99,100.5\n")
    with pytest.raises(SystemExit) as exit_info:
        main([instrument, str(tmp_path / csv_name), "--output", str(tmp_path)])
    assert exit_info.value.code == 1
    assert capsys.readouterr().err == f"{PROG}: error: {message.format(tmp=tmp_path)}\n"
    assert files_under(tmp_path) == ["candles.csv"]
