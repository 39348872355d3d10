import datetime
import os

import pyarrow as pa
import pytest

from conftest import MINUTE_NS, candle_table, minute_nanos
from zarn.__core import Backtest, Codes

BTC, HYPE, PURR = Codes.BTC_SWAP, Codes.HYPE, Codes.PURR
CST = datetime.timezone(datetime.timedelta(hours=8))
EXPECTED_SCHEMA = pa.schema([
    pa.field("time", pa.timestamp("ns", tz="Asia/Shanghai"), nullable=False),
    *(pa.field(name, pa.float64(), nullable=False) for name in ("open", "high", "low", "close", "volume")),
    pa.field("finish", pa.bool_(), nullable=False),
])


def run(recording_strategy, codes, *, begin="2024-01-01 00:00", end="2024-01-01 00:02", history_size=0, **hooks):
    """Launches a recording strategy over `codes`; returns the strategy class, the backtest and the raised error."""
    strategy = recording_strategy(**hooks)
    backtest = Backtest(strategy, None, begin, end, [(code, 0, 0, 1) for code in codes], history_size=history_size)
    try:
        backtest.launche()
    except Exception as error:  # noqa: BLE001 - the tests look at what was raised
        return strategy, backtest, error
    return strategy, backtest, None


def history_calls(strategy):
    return [args for name, args in strategy.events if name == "__on_history_candle__"]


def ticks(strategy):
    return sum(1 for name, _ in strategy.events if name == "__on_backtest_tick__")


# ---- where the files are and what they may hold ----

@pytest.mark.parametrize("code, relative", [
    (BTC, "data/swap/BTC_USDC_USDC.feather"),
    (PURR, "data/spot/PURR_USDC.feather"),
    (Codes.KPEPE_SWAP, "data/swap/KPEPE_USDC_USDC.feather"),
])
def test_each_instrument_is_read_from_its_code_text_under_its_market(candle_files, recording_strategy, code,
                                                                     relative):
    path = candle_files.root / relative
    assert candle_files.path(code) == path
    candle_files.write(code, "2024-01-01 00:00", [1, 2, 3])
    strategy, _, error = run(recording_strategy, [code])
    assert error is None and history_calls(strategy)[0][0] == code


@pytest.mark.parametrize("compression, batches", [(None, 1), ("lz4", 1), ("zstd", 1), ("zstd", 4), (None, 3),
                                                  ("lz4", 7)])
def test_every_body_encoding_and_batch_split_gives_the_same_table(candle_files, recording_strategy, compression,
                                                                   batches):
    opens = [100 + i for i in range(7)]
    candle_files.write(BTC, "2024-01-01 00:00", opens, compression=compression, batches=batches)
    strategy, _, error = run(recording_strategy, [BTC], end="2024-01-01 00:06")
    assert error is None
    ((code, batch),) = history_calls(strategy)
    assert code == BTC and isinstance(batch, pa.RecordBatch)
    assert batch.schema == EXPECTED_SCHEMA
    assert pa.Table.from_batches([batch]).equals(candle_table("2024-01-01 00:00", opens).cast(EXPECTED_SCHEMA))


def test_columns_are_taken_by_position_and_stored_under_their_own_names(candle_files, recording_strategy):
    table = candle_table("2024-01-01 00:00", [5, 6, 7])
    table = table.rename_columns(["a", "b", "c", "d", "e", "f", "g"]).append_column("extra", pa.array([1, 2, 3]))
    candle_files.write(BTC, None, None, table=table)
    strategy, _, error = run(recording_strategy, [BTC])
    assert error is None
    batch = history_calls(strategy)[0][1]
    assert batch.schema == EXPECTED_SCHEMA and batch.column("open").to_pylist() == [5, 6, 7]


def test_the_kept_rows_run_from_the_history_start_through_the_end(candle_files, recording_strategy):
    # One day with 5000 minutes of history: 6441 rows kept out of a file that is longer at both ends.
    candle_files.write(BTC, "2023-12-28 12:00", [float(i) for i in range(6441 + 40 + 30)])
    strategy, _, error = run(recording_strategy, [BTC], begin="2024-01-01 00:00", end="2024-01-02 00:00",
                             history_size=5000)
    assert error is None
    batch = history_calls(strategy)[0][1]
    times = batch.column("time").to_pylist()
    assert batch.num_rows == 6441
    assert times[0] == datetime.datetime(2023, 12, 28, 12, 40, tzinfo=CST)
    assert times[5000] == datetime.datetime(2024, 1, 1, tzinfo=CST)
    assert times[-1] == datetime.datetime(2024, 1, 2, tzinfo=CST)
    assert batch.column("open").to_pylist()[5000] == 40 + 5000


# ---- load errors ----

def replace_column(position, array):
    table = candle_table("2024-01-01 00:00", [1, 2, 3])
    return table.set_column(position, table.schema.field(position).name, array)


TIMES = minute_nanos("2024-01-01 00:00", 3)
REJECTED_TABLES = [
    pytest.param(replace_column(0, pa.array(TIMES, pa.timestamp("ns"))),
                 "Invalid: Column data for field 0 with type timestamp[ns] is inconsistent with schema "
                 "timestamp[ns, tz=Asia/Shanghai]", id="naive-time"),
    pytest.param(replace_column(0, pa.array(TIMES, pa.timestamp("ns", tz="UTC"))),
                 "Invalid: Column data for field 0 with type timestamp[ns, tz=UTC] is inconsistent with schema "
                 "timestamp[ns, tz=Asia/Shanghai]", id="utc-time"),
    pytest.param(replace_column(0, pa.array([t // 1000 for t in TIMES], pa.timestamp("us", tz="Asia/Shanghai"))),
                 "Invalid: Column data for field 0 with type timestamp[us, tz=Asia/Shanghai] is inconsistent with "
                 "schema timestamp[ns, tz=Asia/Shanghai]", id="microsecond-time"),
    pytest.param(replace_column(1, pa.array([1, 2, 3], pa.float32())),
                 "Invalid: Column data for field 1 with type float is inconsistent with schema double",
                 id="float32-open"),
    pytest.param(replace_column(6, pa.array([1, 0, 1], pa.int8())),
                 "Invalid: Column data for field 6 with type int8 is inconsistent with schema bool",
                 id="int-finish"),
    pytest.param(replace_column(2, pa.array([1.0, None, 1.0])),
                 "Invalid: column 'high' is declared non-nullable but holds 1 nulls", id="null-high"),
    pytest.param(replace_column(6, pa.array([True, None, None])),
                 "Invalid: column 'finish' is declared non-nullable but holds 2 nulls", id="null-finish"),
    pytest.param(candle_table("2024-01-01 00:00", [1, 2, 3]).drop_columns(["finish"]),
                 "Invalid: a candle file needs 7 columns, this one has 6", id="six-columns"),
    pytest.param(pa.table({"x": pa.array([1])}),
                 "Invalid: a candle file needs 7 columns, this one has 1", id="one-column"),
]


@pytest.mark.parametrize("table, message", REJECTED_TABLES)
def test_a_column_of_the_wrong_type_or_with_nulls_fails_the_run(candle_files, recording_strategy, table, message):
    candle_files.write(BTC, None, None, table=table)
    strategy, backtest, error = run(recording_strategy, [BTC])
    assert type(error) is RuntimeError and str(error) == message
    assert history_calls(strategy) == [] and ticks(strategy) == 0 and backtest.offset == 0


def write_bytes(candle_files, code, data):
    path = candle_files.path(code)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


@pytest.mark.parametrize("cut, message", [
    (lambda data: b"", "Invalid: File is too small: 0"),
    (lambda data: b"not an arrow file, plain text instead", "Invalid: Not an Arrow file"),
    (lambda data: data[: len(data) // 2], "Invalid: Not an Arrow file"),
    (lambda data: data[:-9], "Invalid: Not an Arrow file"),
])
def test_a_file_that_is_not_a_whole_arrow_file_fails_with_the_readers_message(candle_files, recording_strategy, cut,
                                                                              message):
    data = candle_files.write(BTC, "2024-01-01 00:00", [1, 2, 3]).read_bytes()
    write_bytes(candle_files, BTC, cut(data))
    _, backtest, error = run(recording_strategy, [BTC])
    assert type(error) is RuntimeError and str(error) == message and backtest.offset == 0


def test_a_corrupt_record_batch_fails_instead_of_being_read(candle_files, recording_strategy):
    path = candle_files.write(BTC, "2024-01-01 00:00", [1, 2, 3], compression="zstd")
    data = bytearray(path.read_bytes())
    body = data.index(b"\x28\xb5\x2f\xfd")  # the magic number of the first ZSTD frame
    data[body + 5] ^= 0xFF
    write_bytes(candle_files, BTC, bytes(data))
    strategy, _, error = run(recording_strategy, [BTC])
    assert type(error) is RuntimeError and str(error) == "IOError: ZSTD decompression failed: Data corruption detected"
    assert history_calls(strategy) == []


def test_a_missing_file_fails_with_the_systems_own_message(candle_files, recording_strategy):
    _, backtest, error = run(recording_strategy, [BTC])
    assert type(error) is RuntimeError and str(error) == "No such file or directory" and backtest.offset == 0


def with_times(times):
    return candle_table("2024-01-01 00:00", [1.0] * len(times), times=times)


MINUTES = minute_nanos("2024-01-01 00:00", 5)


@pytest.mark.parametrize("table, message", [
    pytest.param(with_times(MINUTES[:2] + MINUTES[3:]), "数据不完整. 交易对: BTC_SWAP, 数据大小: 3, 回测大小: 4",
                 id="missing-minute"),
    pytest.param(with_times(MINUTES[:3] + MINUTES[2:]), "数据不完整. 交易对: BTC_SWAP, 数据大小: 5, 回测大小: 4",
                 id="duplicated-minute"),
    pytest.param(with_times(MINUTES[::-1]), "数据不完整. 交易对: BTC_SWAP, 数据大小: -4, 回测大小: 4",
                 id="end-before-start"),
    pytest.param(with_times(MINUTES[1:]), "数据不完整. 交易对: BTC_SWAP", id="no-start"),
    pytest.param(with_times(MINUTES[:4]), "数据不完整. 交易对: BTC_SWAP", id="no-end"),
    pytest.param(with_times([t + 1 for t in MINUTES]), "数据不完整. 交易对: BTC_SWAP", id="off-by-a-nanosecond"),
    pytest.param(with_times([]), "数据不完整. 交易对: BTC_SWAP", id="no-record-batches"),
])
def test_incomplete_data_between_the_history_start_and_the_end_fails(candle_files, recording_strategy, table,
                                                                     message):
    candle_files.write(BTC, None, None, table=table)
    _, backtest, error = run(recording_strategy, [BTC], end="2024-01-01 00:04")
    assert type(error) is RuntimeError and str(error) == message and backtest.offset == 0


def rows_at(minutes):
    """Times of the minutes 00:00 + `minutes` on 2024-01-01, in the order given."""
    return [MINUTES[0] + m * MINUTE_NS for m in minutes]


@pytest.mark.parametrize("minutes, message", [
    pytest.param([0, 2, 1, 3, 4], "文件行: 1, 时间: 2024-01-01 00:02:00 +08:00, 应为: 2024-01-01 00:01:00 +08:00",
                 id="two-minutes-swapped"),
    pytest.param([0, 1, 1, 3, 4], "文件行: 2, 时间: 2024-01-01 00:01:00 +08:00, 应为: 2024-01-01 00:02:00 +08:00",
                 id="minute-replaced-by-its-neighbour"),
    pytest.param([-3, -2, 0, 1, 3, 3, 4, 5], "文件行: 4, 时间: 2024-01-01 00:03:00 +08:00, "
                 "应为: 2024-01-01 00:02:00 +08:00", id="rows-counted-from-the-top-of-the-file"),
    pytest.param([0, 1, 2, 3, 3.5, 4], None, id="only-the-row-distance-differs"),
])
def test_kept_rows_out_of_minute_sequence_fail_naming_the_first_that_breaks_it(candle_files, recording_strategy,
                                                                                 minutes, message):
    times = [int(t) for t in rows_at(minutes)]
    candle_files.write(BTC, None, None, table=with_times(times), batches=3)
    strategy, backtest, error = run(recording_strategy, [BTC], end="2024-01-01 00:04")
    expected = "数据不完整. 交易对: BTC_SWAP, " + (message or "数据大小: 5, 回测大小: 4")
    assert type(error) is RuntimeError and str(error) == expected
    assert history_calls(strategy) == [] and backtest.offset == 0


@pytest.fixture
def deadline():
    """Interrupts a system call that blocks for more than five seconds, so that a hang fails the test instead."""
    import signal

    previous = signal.signal(signal.SIGALRM, lambda *args: None)
    signal.setitimer(signal.ITIMER_REAL, 5)
    yield
    signal.setitimer(signal.ITIMER_REAL, 0)
    signal.signal(signal.SIGALRM, previous)


@pytest.mark.parametrize("make, message", [
    pytest.param(os.mkfifo, "Illegal seek", id="fifo"),
    pytest.param(os.mkdir, "Is a directory", id="directory"),
])
def test_a_path_that_is_not_a_regular_file_is_refused_at_once(candle_files, recording_strategy, deadline, make,
                                                              message):
    path = candle_files.path(BTC)
    path.parent.mkdir(parents=True)
    make(path)
    strategy, backtest, error = run(recording_strategy, [BTC])
    assert type(error) is RuntimeError and str(error) == message
    assert history_calls(strategy) == [] and backtest.offset == 0


@pytest.mark.parametrize("zone, shown", [
    pytest.param(b"Asia/Shangha\xff", "Asia/Shangha\\xff", id="not-utf8"),
    pytest.param(b"Asia/Shang\x00ai", "Asia/Shang\x00ai", id="nul"),
])
def test_a_time_zone_text_that_is_not_utf8_or_holds_a_nul_reaches_the_message_whole(candle_files, recording_strategy,
                                                                                     zone, shown):
    table = replace_column(0, pa.array(TIMES, pa.timestamp("ns", tz="Asia/Shanghaj")))
    data = candle_files.write(BTC, None, None, table=table).read_bytes()
    write_bytes(candle_files, BTC, data.replace(b"Asia/Shanghaj", zone))
    _, backtest, error = run(recording_strategy, [BTC])
    assert type(error) is RuntimeError and backtest.offset == 0
    assert str(error) == ("Invalid: Column data for field 0 with type timestamp[ns, tz=" + shown + "] is inconsistent "
                          "with schema timestamp[ns, tz=Asia/Shanghai]")


# ---- what a run keeps of a file ----

def test_the_kept_rows_have_buffers_of_their_own_however_long_the_file(candle_files, recording_strategy):
    # Five rows out of two days of minutes in batches of 1000: the history batch holds the five rows alone.
    candle_files.write(BTC, "2023-12-31 00:00", [float(i) for i in range(2880)], batches=3)
    strategy, _, error = run(recording_strategy, [BTC], end="2024-01-01 00:04")
    assert error is None
    batch = history_calls(strategy)[0][1]
    assert batch.column("open").to_pylist() == [1440.0 + i for i in range(5)]
    assert batch.get_total_buffer_size() <= 5 * 6 * 8 + 64 * 7


@pytest.mark.parametrize("compression, batches, begin", [
    # the kept rows are the whole file
    (None, 1, "2024-01-01 00:00"), ("lz4", 1, "2024-01-01 00:00"), ("zstd", 1, "2024-01-01 00:00"),
    (None, 3, "2024-01-01 00:00"), ("zstd", 3, "2024-01-01 00:00"),
    # the kept rows are part of one batch
    (None, 1, "2024-01-01 05:00"), ("zstd", 1, "2024-01-01 05:00"),
])
def test_a_kept_batch_holds_no_more_memory_than_its_rows(candle_files, recording_strategy, compression, batches,
                                                         begin):
    # An eighth column, never read, outweighs the seven (77 kB): a kept view into a larger read of the file shows.
    rows = 600
    table = candle_table("2024-01-01 00:00", [float(i) for i in range(rows)])
    table = table.append_column("extra", pa.array(["an unread column" * 8] * rows))
    candle_files.write(BTC, None, None, table=table, compression=compression, batches=batches)
    before = pa.total_allocated_bytes()
    strategy, _, error = run(recording_strategy, [BTC], begin=begin, end="2024-01-01 09:59")
    assert error is None
    kept = history_calls(strategy)[0][1]
    assert kept.column("open")[0].as_py() == (0.0 if begin.endswith("00:00") else 300.0)
    # Beside the rows' own bytes (each buffer padded to 64), a few kilobytes that do not grow with the rows.
    assert pa.total_allocated_bytes() - before <= kept.num_rows * (6 * 8 + 1) + 7 * 64 + 4096


def test_rows_outside_the_kept_ones_are_not_decoded(candle_files, recording_strategy):
    # A null far from the run's rows is not looked at; only the time column is read for every row.
    table = candle_table("2023-12-31 23:00", [float(i) for i in range(120)])
    table = table.set_column(2, "high", pa.array([None] + [1.0] * 119, pa.float64()))
    candle_files.write(BTC, None, None, table=table, batches=4)
    strategy, _, error = run(recording_strategy, [BTC], begin="2024-01-01 00:30", end="2024-01-01 00:32")
    assert error is None and history_calls(strategy)[0][1].column("open").to_pylist() == [90.0, 91.0, 92.0]


def test_a_null_time_anywhere_in_the_file_fails_the_load(candle_files, recording_strategy):
    times = pa.array([None] + minute_nanos("2024-01-01 00:00", 3), pa.timestamp("ns", tz="Asia/Shanghai"))
    table = candle_table("2023-12-31 23:59", [1, 2, 3, 4]).set_column(0, "time", times)
    candle_files.write(BTC, None, None, table=table, batches=2)
    _, _, error = run(recording_strategy, [BTC])
    assert str(error) == "Invalid: column 'time' is declared non-nullable but holds 1 nulls"


@pytest.mark.parametrize("history_size, message", [
    (2**62, "历史数据起点超出时间范围. 开始时间: 2024-01-01 00:00:00 +08:00, 历史数据条数: 4611686018427387904"),
    (2**64 - 1, "历史数据起点超出时间范围. 开始时间: 2024-01-01 00:00:00 +08:00, "
                "历史数据条数: 18446744073709551615"),
    # 350 years of minutes lands before the first 64-bit nanosecond (1677).
    (350 * 525960, "时间转纳秒失败: " + (datetime.datetime(2024, 1, 1) - datetime.timedelta(minutes=350 * 525960))
     .strftime("%Y-%m-%d %H:%M:%S +08:00")),
])
def test_a_history_start_out_of_range_fails_the_load(candle_files, recording_strategy, history_size, message):
    candle_files.write(BTC, "2024-01-01 00:00", [1, 2, 3])
    strategy, backtest, error = run(recording_strategy, [BTC], history_size=history_size)
    assert type(error) is RuntimeError and str(error) == message
    assert history_calls(strategy) == [] and backtest.offset == history_size


def test_the_first_failing_instrument_stops_the_load(candle_files, recording_strategy):
    candle_files.write(BTC, "2024-01-01 00:00", [1, 2, 3])
    candle_files.write(PURR, "2024-01-01 00:00", [1, 2, 3])  # never reached: HYPE fails first
    strategy, _, error = run(recording_strategy, [BTC, HYPE, PURR])
    assert str(error) == "No such file or directory"
    assert [code for code, _ in history_calls(strategy)] == [BTC] and ticks(strategy) == 0


def test_many_instruments_read_at_once_reach_the_strategy_in_their_order_each_with_its_own_rows(
        candle_files, recording_strategy):
    codes = list(Codes.members())[::7]
    for number, code in enumerate(codes):
        candle_files.write(code, "2024-01-01 00:00", [number + 1, number + 2, number + 3])
    strategy, _, error = run(recording_strategy, codes)
    assert error is None
    calls = history_calls(strategy)
    assert [code for code, _ in calls] == codes
    assert [batch.column(1).to_pylist() for _, batch in calls] == [[n + 1.0, n + 2.0, n + 3.0]
                                                                   for n in range(len(codes))]


def test_of_several_failing_instruments_the_first_in_order_fails_the_load(candle_files, recording_strategy):
    candle_files.write(BTC, "2024-01-01 00:00", [1, 2, 3])
    candle_files.write(HYPE, "2024-01-01 00:00", [1, 2])  # a minute short, and read alongside PURR's absence
    strategy, _, error = run(recording_strategy, [BTC, HYPE, PURR])
    assert str(error).startswith("数据不完整. 交易对: HYPE")
    assert [code for code, _ in history_calls(strategy)] == [BTC] and ticks(strategy) == 0


def test_a_pyarrow_that_cannot_be_imported_ends_the_load_with_the_import_error(candle_files, recording_strategy,
                                                                              monkeypatch):
    import sys

    candle_files.write(BTC, "2024-01-01 00:00", [1, 2, 3])
    monkeypatch.setitem(sys.modules, "pyarrow", None)
    strategy, backtest, error = run(recording_strategy, [BTC])
    assert type(error) is ModuleNotFoundError and str(error) == "import of pyarrow halted; None in sys.modules"
    assert history_calls(strategy) == [] and ticks(strategy) == 0 and backtest.offset == 0


def test_an_exception_of_the_history_hook_ends_the_load_unchanged(candle_files, recording_strategy):
    class Refused(Exception):
        pass

    raised = Refused("no history, thanks")
    candle_files.write(BTC, "2024-01-01 00:00", [1, 2, 3])
    candle_files.write(HYPE, "2024-01-01 00:00", [1, 2, 3])

    def refuse(self, code, batch):
        raise raised

    strategy, _, error = run(recording_strategy, [BTC, HYPE], __on_history_candle__=refuse)
    assert error is raised
    assert [code for code, _ in history_calls(strategy)] == [BTC] and ticks(strategy) == 0


def test_the_history_table_outlives_the_run_and_its_file(candle_files, recording_strategy):
    candle_files.write(BTC, "2024-01-01 00:00", [1, 2, 3])
    strategy, backtest, error = run(recording_strategy, [BTC])
    candle_files.path(BTC).unlink()
    del backtest
    batch = history_calls(strategy)[0][1]
    assert error is None and batch.column("open").to_pylist() == [1, 2, 3]
    assert batch.validate(full=True) is None


def test_a_working_directory_that_is_gone_fails_with_the_systems_message(tmp_path, monkeypatch, recording_strategy):
    gone = tmp_path / "gone"
    gone.mkdir()
    monkeypatch.chdir(gone)
    gone.rmdir()
    strategy, backtest, error = run(recording_strategy, [BTC])
    assert type(error) is RuntimeError and str(error) == "No such file or directory"
    assert history_calls(strategy) == [] and backtest.offset == 0
