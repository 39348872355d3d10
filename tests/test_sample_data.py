import datetime
import struct
import subprocess
import sys

import pyarrow as pa
import pyarrow.ipc as ipc
import pytest

from conftest import SHANGHAI, minute_nanos
from zarn import Codes
from zarn.data.sample import main, write_sample_data

PROG = "python -m zarn.sample_data"

EXPECTED_SCHEMA = pa.schema([
    pa.field("time", pa.timestamp("ns", tz=SHANGHAI), nullable=False),
    *(pa.field(name, pa.float64(), nullable=False) for name in ("open", "high", "low", "close", "volume")),
    pa.field("finish", pa.bool_(), nullable=False),
])

DEFAULT_FILES = ["data/swap/BTC_USDC_USDC.feather", "data/swap/ETH_USDC_USDC.feather", "data/spot/HYPE_USDC.feather",
                 "data/spot/PURR_USDC.feather"]

ZSTD_FRAME_MAGIC = b"\x28\xb5\x2f\xfd"


def one_day(output, **overrides):
    """Sample data for the day 2024-01-01 with the default 5000 history minutes; keywords replace arguments."""
    arguments = dict(begin="2024-01-01 00:00", end="2024-01-02 00:00")
    arguments.update(overrides)
    return write_sample_data(output, **arguments)


@pytest.fixture(scope="module")
def day_files(tmp_path_factory):
    output = tmp_path_factory.mktemp("sample")
    return output, one_day(output)


def first_body_buffer(path):
    """The stored length prefix and the first four bytes after it of the first record batch body of a file."""
    data = path.read_bytes()
    for message in ipc.MessageReader.open_stream(pa.py_buffer(data[8:])):
        if message.type == "record batch":
            body = message.body.to_pybytes()
            return struct.unpack("<q", body[:8])[0], body[8:12]


def files_under(output):
    return sorted(str(path.relative_to(output)) for path in output.rglob("*") if path.is_file())


def test_default_instruments_go_where_the_engine_reads_them(day_files):
    output, paths = day_files
    assert [str(path.relative_to(output)) for path in paths] == DEFAULT_FILES
    assert files_under(output) == sorted(DEFAULT_FILES)


def test_files_have_the_candle_schema(day_files):
    for path in day_files[1]:
        assert ipc.open_file(path).schema == EXPECTED_SCHEMA


def test_files_are_zstd_compressed(day_files):
    # A compressed body buffer starts with its uncompressed length; the time column holds 6441 eight-byte values.
    for path in day_files[1]:
        assert first_body_buffer(path) == (6441 * 8, ZSTD_FRAME_MAGIC)


def test_one_row_per_minute_from_the_history_start_through_end(day_files):
    expected = minute_nanos("2023-12-28 12:40", 6441)
    for path in day_files[1]:
        times = ipc.open_file(path).read_all().column("time").cast(pa.int64()).to_pylist()
        assert times == expected
        assert times[5000] == minute_nanos("2024-01-01 00:00", 1)[0]


def test_candles_are_finished_and_consistent(day_files):
    for path in day_files[1]:
        table = ipc.open_file(path).read_all().to_pydict()
        assert set(table["finish"]) == {True}
        for open_, high, low, close, volume in zip(*(table[name] for name in ("open", "high", "low", "close",
                                                                             "volume"))):
            assert 0 < low <= min(open_, close) <= max(open_, close) <= high
            assert volume >= 0
        assert table["open"][1:] == table["close"][:-1]


@pytest.mark.parametrize("index, low, high", [(0, 30000, 60000), (1, 1500, 3500), (2, 10, 50), (3, 0.1, 0.4)])
def test_prices_stay_at_the_instruments_level(day_files, index, low, high):
    prices = ipc.open_file(day_files[1][index]).read_all().column("close").to_pylist()
    assert low < min(prices) and max(prices) < high


def test_same_arguments_write_identical_bytes(day_files, tmp_path):
    output, paths = day_files
    again = one_day(tmp_path)
    assert [path.read_bytes() for path in again] == [path.read_bytes() for path in paths]


def test_an_instruments_candles_do_not_depend_on_the_others_written(day_files, tmp_path):
    output, paths = day_files
    (alone,) = one_day(tmp_path, instruments=[Codes.ETH_SWAP])
    assert alone.read_bytes() == paths[1].read_bytes()


def test_another_seed_gives_other_prices(day_files, tmp_path):
    output, paths = day_files
    (other,) = one_day(tmp_path, instruments=["BTC_SWAP"], seed=1)
    closes = [ipc.open_file(path).read_all().column("close").to_pylist() for path in (paths[0], other)]
    assert closes[0] != closes[1]


def test_rewriting_replaces_the_file_and_leaves_nothing_else(day_files, tmp_path):
    output, paths = day_files
    one_day(tmp_path, instruments=["BTC_SWAP"], seed=1)
    (path,) = one_day(tmp_path, instruments=["BTC_SWAP"])
    assert path.read_bytes() == paths[0].read_bytes()
    assert files_under(tmp_path) == ["data/swap/BTC_USDC_USDC.feather"]


def test_the_engine_loads_the_sample_data(make_backtest, tmp_path, monkeypatch):
    one_day(tmp_path)
    monkeypatch.chdir(tmp_path)
    run = make_backtest(begin="2024-01-01", end="2024-01-01 01:00")
    run.backtest.launche()
    loaded = [(code, batch.num_rows, batch.column(0)[5000].value) for code, batch in
              run.hook_calls("__on_history_candle__")]
    begin_ns = minute_nanos("2024-01-01 00:00", 1)[0]
    assert loaded == [(Codes.HYPE, 5061, begin_ns), (Codes.BTC_SWAP, 5061, begin_ns)]


def test_command_writes_and_names_the_files(tmp_path, capsys):
    main(["--output", str(tmp_path), "--instruments", "PURR", "SOL_SWAP", "--begin", "2024-01-01",
          "--end", "2024-01-01 00:10:00", "--history", "0", "--seed", "7"])
    assert capsys.readouterr().out.splitlines() == [
        f"wrote {tmp_path}/data/spot/PURR_USDC.feather",
        f"wrote {tmp_path}/data/swap/SOL_USDC_USDC.feather",
        "synthetic candles, one per minute from 2024-01-01 00:00:00 +08:00 to 2024-01-01 00:10:00 +08:00",
    ]
    times = ipc.open_file(tmp_path / "data/spot/PURR_USDC.feather").read_all().column("time").to_pylist()
    assert times == [datetime.datetime(2024, 1, 1, 0, minute, tzinfo=times[0].tzinfo) for minute in range(11)]


def test_help_says_the_data_is_synthetic():
    result = subprocess.run([sys.executable, "-m", "zarn.sample_data", "--help"], capture_output=True, text=True,
                            check=True)
    assert "Writes SYNTHETIC one-minute candles for trying zarn out: a seeded random walk per instrument at a " \
           "realistic price level, not market data." in " ".join(result.stdout.split())


@pytest.mark.parametrize("arguments, message", [
    (["--instruments", "BTC_SWAP", "FOO"],
     "no sample data for 'FOO' (choose from BTC_SWAP, ETH_SWAP, SOL_SWAP, HYPE_SWAP, HYPE, PURR)"),
    (["--instruments", "DOGE_SWAP"],
     "no sample data for 'DOGE_SWAP' (choose from BTC_SWAP, ETH_SWAP, SOL_SWAP, HYPE_SWAP, HYPE, PURR)"),
    (["--begin", "2024-01-02", "--end", "2024-01-01 12:00"],
     "end 2024-01-01 12:00:00 +08:00 is not after begin 2024-01-02 00:00:00 +08:00"),
    (["--begin", "2024-01-02", "--end", "2024-01-02 00:00"],
     "end 2024-01-02 00:00:00 +08:00 is not after begin 2024-01-02 00:00:00 +08:00"),
    (["--begin", "2024-13-01"], "begin '2024-13-01' is not a time of the form YYYY-MM-DD[ HH:MM[:SS]] at +08:00"),
    (["--end", "tomorrow"], "end 'tomorrow' is not a time of the form YYYY-MM-DD[ HH:MM[:SS]] at +08:00"),
    (["--end", "2024-01-04 00:00:30"], "end '2024-01-04 00:00:30' is not on a whole minute"),
    (["--history", "-1"], "history must not be negative (got -1)"),
    (["--begin", "1677-09-22 00:00", "--end", "1677-09-23 00:00"],
     "the candles from 5000 minutes before begin through end must lie within 1677-09-21 08:12:43 +08:00 to "
     "2262-04-12 07:47:16 +08:00"),
])
def test_command_refuses_bad_requests_and_writes_nothing(tmp_path, capsys, arguments, message):
    with pytest.raises(SystemExit) as exit_info:
        main(["--output", str(tmp_path), *arguments])
    assert exit_info.value.code == 2
    assert capsys.readouterr().err.splitlines()[-1] == f"{PROG}: error: {message}"
    assert files_under(tmp_path) == []


def test_command_reports_an_unwritable_output(tmp_path, capsys):
    blocker = tmp_path / "file"
    blocker.write_text("")
    with pytest.raises(SystemExit) as exit_info:
        main(["--output", str(blocker), "--instruments", "PURR"])
    assert exit_info.value.code == 1
    assert capsys.readouterr().err == f"{PROG}: error: [Errno 20] Not a directory: '{blocker}/data/spot'\n"
    assert files_under(tmp_path) == ["file"]


def test_function_refuses_an_empty_instrument_list(tmp_path):
    with pytest.raises(ValueError, match=r"^no instruments given$"):
        write_sample_data(tmp_path, [])
    assert files_under(tmp_path) == []
