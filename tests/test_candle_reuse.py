"""`reuse_candles=True`: a run takes the candle window the last such run of the process read again when the file
and the window are the same, and reads it afresh when either changed; without it every run reads its own."""

import os

import pytest

from zarn.__core import Backtest, Codes

BTC, HYPE = Codes.BTC_SWAP, Codes.HYPE


# Every history batch the tests were handed: held, so that no later buffer can take the address of an earlier one.
HANDED = []


def opens_and_buffer(recording_strategy, *, reuse, end="2024-01-01 00:02", codes=(BTC,)):
    """The opens of each instrument's history batch and the address of its open column's values."""
    strategy = recording_strategy()
    Backtest(strategy, None, "2024-01-01 00:00", end, [(code, 0, 0, 1) for code in codes], history_size=0,
             reuse_candles=reuse).launche()
    batches = [args[1] for name, args in strategy.events if name == "__on_history_candle__"]
    HANDED.extend(batches)
    return [(batch.column(1).to_pylist(), batch.column(1).buffers()[1].address) for batch in batches]


def test_the_same_file_and_window_are_read_once(candle_files, recording_strategy):
    candle_files.write(BTC, "2024-01-01 00:00", [1, 2, 3])
    first = opens_and_buffer(recording_strategy, reuse=True)
    assert opens_and_buffer(recording_strategy, reuse=True) == first
    assert first[0][0] == [1.0, 2.0, 3.0]


@pytest.mark.parametrize("change", ["rewritten", "replaced", "another window", "not reusing"])
def test_a_changed_file_or_window_or_a_run_not_reusing_reads_afresh(candle_files, recording_strategy, change):
    candle_files.write(BTC, "2024-01-01 00:00", [1, 2, 3, 4])
    (opens, address), = opens_and_buffer(recording_strategy, reuse=True)
    end, reuse = "2024-01-01 00:02", True
    if change == "rewritten":  # in place, the same size
        candle_files.write(BTC, "2024-01-01 00:00", [5, 6, 7, 8])
    elif change == "replaced":  # another file renamed over it
        path = candle_files.path(BTC)
        os.rename(path, f"{path}.old")
        candle_files.write(BTC, "2024-01-01 00:00", [5, 6, 7, 8])
    elif change == "another window":
        end = "2024-01-01 00:03"
    else:
        reuse = False
    (opens_after, address_after), = opens_and_buffer(recording_strategy, reuse=reuse, end=end)
    assert address_after != address
    assert opens_after == {"rewritten": [5.0, 6.0, 7.0], "replaced": [5.0, 6.0, 7.0],
                           "another window": [1.0, 2.0, 3.0, 4.0], "not reusing": [1.0, 2.0, 3.0]}[change]


def test_only_the_last_reusing_runs_windows_are_kept(candle_files, recording_strategy):
    candle_files.write(BTC, "2024-01-01 00:00", [1, 2, 3, 4])
    candle_files.write(HYPE, "2024-01-01 00:00", [1, 2, 3, 4])
    (_, btc), = opens_and_buffer(recording_strategy, reuse=True)
    opens_and_buffer(recording_strategy, reuse=True, codes=(HYPE,))
    (_, btc_again), = opens_and_buffer(recording_strategy, reuse=True)
    assert btc_again != btc


def test_a_file_gone_since_the_last_run_fails_as_a_missing_file(candle_files, recording_strategy):
    candle_files.write(BTC, "2024-01-01 00:00", [1, 2, 3])
    opens_and_buffer(recording_strategy, reuse=True)
    os.remove(candle_files.path(BTC))
    with pytest.raises(RuntimeError) as raised:
        opens_and_buffer(recording_strategy, reuse=True)
    assert str(raised.value) == "No such file or directory"


@pytest.mark.parametrize("reuse, message", [
    (1, "argument 'reuse_candles': 'int' object cannot be converted to 'PyBool'"),
    ("yes", "argument 'reuse_candles': 'str' object cannot be converted to 'PyBool'"),
])
def test_reuse_candles_must_be_a_bool(recording_strategy, reuse, message):
    with pytest.raises(TypeError) as raised:
        Backtest(recording_strategy(), None, "2024-01-01 00:00", "2024-01-01 00:02", [(BTC, 0, 0, 1)],
                 reuse_candles=reuse)
    assert str(raised.value) == message


def test_reuse_candles_is_keyword_only(recording_strategy):
    with pytest.raises(TypeError) as raised:
        Backtest(recording_strategy(), None, "2024-01-01 00:00", "2024-01-01 00:02", [(BTC, 0, 0, 1)], 1000, 1000,
                 0, None, 0, False, False, {}, True)
    assert str(raised.value) == "Backtest() takes from 5 to 9 positional arguments but 14 were given"
