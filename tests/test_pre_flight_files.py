"""The check before a run reads candle files as the engine does: only regular files, opened without waiting, held to
the engine's schema rules; it refuses in its own words what the engine would refuse, and what it passes the engine
loads."""

import os
import runpy
import signal

import pyarrow as pa
import pytest

from conftest import candle_table
from test_data_range import EXAMPLES, candles
from zarn import Backtest, CandleDataError, Codes, Strategy, check_data, data_range, launch, write_candles

FIRST = "2024-01-01 00:00"
PATH = "data/spot/HYPE_USDC.feather"


@pytest.fixture
def within_seconds():
    """Fails a test whose call blocks for more than five seconds, rather than hanging the suite."""
    def expire(*args):
        raise TimeoutError("blocked")

    previous = signal.signal(signal.SIGALRM, expire)
    signal.alarm(5)
    yield
    signal.alarm(0)
    signal.signal(signal.SIGALRM, previous)


def backtest():
    return Backtest(Strategy, None, "2024-01-01 00:05", "2024-01-01 00:09", [(Codes.HYPE, 0, 0, 1)], history_size=5)


def test_a_fifo_at_the_candle_path_is_refused_at_once(candle_files, within_seconds):
    path = candle_files.path(Codes.HYPE)
    path.parent.mkdir(parents=True)
    os.mkfifo(path)
    with pytest.raises(OSError) as error:
        data_range("HYPE")
    assert str(error.value) == f"[Errno 29] not a regular file but a FIFO (named pipe): '{PATH}'"
    check = check_data(["HYPE"], "2024-01-01 00:05", "2024-01-01 00:09", history_size=5)
    assert not check.ok
    assert check.explain().splitlines()[1] == (f"  HYPE: [Errno 29] not a regular file but a FIFO (named pipe): "
                                               f"'{PATH}' -- falls short: its file is missing or unusable")
    with pytest.raises(RuntimeError) as refused:
        launch(backtest(), [Codes.HYPE])
    assert str(refused.value) == "Illegal seek"
    assert len(refused.value.__notes__) == 1


def _table(**columns):
    table = candle_table(FIRST, [1.0] * 10)
    for name, column in columns.items():
        table = table.set_column(table.schema.get_field_index(name), name, column)
    return table


_TIMES = candle_table(FIRST, [1.0] * 10)["time"].cast(pa.int64())


@pytest.mark.parametrize("table, message", [
    (_table(time=_TIMES.cast(pa.timestamp("ns")).cast(pa.timestamp("s", tz="Asia/Shanghai"))),
     "column 1 ('time') is timestamp[s, tz=Asia/Shanghai] where the engine reads the time as "
     "timestamp[ns, tz=Asia/Shanghai]"),
    (_table(time=_TIMES.cast(pa.timestamp("ns", tz="UTC"))),
     "column 1 ('time') is timestamp[ns, tz=UTC] where the engine reads the time as timestamp[ns, tz=Asia/Shanghai]"),
    (_table(time=_TIMES.cast(pa.timestamp("ns"))),
     "column 1 ('time') is timestamp[ns] where the engine reads the time as timestamp[ns, tz=Asia/Shanghai]"),
    (_table(time=_TIMES), "column 1 ('time') is int64 where the engine reads the time as timestamp[ns, "
                          "tz=Asia/Shanghai]"),
    (_table(open=pa.array([1.0] * 10, pa.float32())),
     "column 2 ('open') is float where the engine reads the open as double"),
    (candle_table(FIRST, [1.0] * 10).drop_columns(["finish"]),
     "6 columns where a candle file has 7 (time, open, high, low, close, volume, finish)"),
    (_table(close=pa.array([1.0] * 9 + [None], pa.float64())),
     "the close column holds 1 empty values, and the engine refuses a candle file with any"),
], ids=["seconds", "utc", "naive", "int64", "float32", "six columns", "null"])
def test_files_the_engine_refuses_are_refused_before_the_run(candle_files, table, message):
    candle_files.write(Codes.HYPE, None, None, table=table)
    with pytest.raises(CandleDataError) as error:
        data_range("HYPE")
    assert str(error.value) == f"{PATH}: {message}"
    check = check_data(["HYPE"], "2024-01-01 00:05", "2024-01-01 00:09", history_size=5, workdir=os.getcwd())
    assert not check.ok
    with pytest.raises(RuntimeError) as refused:
        launch(backtest(), [Codes.HYPE])
    assert refused.value.__notes__ == [check.explain()]


@pytest.mark.parametrize("damage", [lambda data: data[: len(data) // 2],
                                    lambda data: b"time,open,high,low,close,volume\n"], ids=["cut", "not arrow"])
def test_a_damaged_file_is_explained_without_the_readers_exception(candle_files, damage):
    path = candle_files.write(Codes.HYPE, FIRST, [1.0] * 10)
    path.write_bytes(damage(path.read_bytes()))
    with pytest.raises(CandleDataError) as error:
        data_range("HYPE")
    assert str(error.value).startswith(f"{PATH}: damaged or not an Arrow IPC file, so the engine cannot read it "
                                       "(the reader says: ")
    assert not check_data(["HYPE"], "2024-01-01 00:05", "2024-01-01 00:09", history_size=5).ok


def test_an_example_on_a_damaged_own_file_says_so_without_a_traceback(tmp_path, monkeypatch, capsys):
    monkeypatch.chdir(tmp_path)
    for code in ("HYPE", "PURR"):
        write_candles(code, candles("2024-05-01 00:00", 90), tmp_path / "own")
    damaged = tmp_path / "own" / PATH
    damaged.write_bytes(damaged.read_bytes()[:100])
    example = runpy.run_path(str(EXAMPLES / "spot_grid.py"))
    with pytest.raises(SystemExit) as exit_info:
        example["run_example"]("spot_grid", "Grid.", example["run"], ["--workdir", str(tmp_path / "own"),
                                                                      "--own-data", "--begin", "2024-05-01 00:30",
                                                                      "--end", "2024-05-01 01:29"])
    assert exit_info.value.code == 1
    err = capsys.readouterr().err
    assert f"  HYPE: {damaged}: damaged or not an Arrow IPC file, so the engine cannot read it" in err
    assert "Traceback" not in err and "ArrowInvalid" not in err


def test_what_the_check_passes_the_engine_loads(candle_files):
    candle_files.write(Codes.HYPE, FIRST, [1.0] * 10, batches=3)
    assert check_data(["HYPE"], "2024-01-01 00:05", "2024-01-01 00:09", history_size=5).ok
    launch(backtest(), [Codes.HYPE])
