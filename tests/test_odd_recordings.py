"""Recordings with nothing to show, and reports that cannot be written: each says what is missing or leaves what
was there, never a bare IndexError or KeyError, a half-written file or a stray temporary."""

import errno
import os
import pathlib

import pytest

from zarn import Backtest, Codes, Recorder, Strategy, equity_table, stats
from zarn.reporting.html import report

NO_SAMPLES = "the recording has no samples: hand recorder.attach(strategy) to Backtest and run it"
SYMBOLS = [(Codes.BTC_SWAP, "0.0005", "0.0002", 10), (Codes.HYPE, "0.0004", "0.0001", 1)]


@pytest.mark.parametrize("show", [equity_table, stats, lambda recorder: report(recorder, "report.html")],
                         ids=["equity_table", "stats", "report"])
def test_a_recorder_that_never_ran_says_it_has_no_samples(tmp_path, monkeypatch, show):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError) as raised:
        show(Recorder())
    assert str(raised.value) == NO_SAMPLES
    assert list(tmp_path.iterdir()) == []


@pytest.fixture
def good_report(candle_files):
    """A report of a short run on BTC_SWAP in reports/, and its bytes."""
    candle_files.write(Codes.BTC_SWAP, "2024-01-01 00:00", [100.0, 101.0, 99.0])
    recorder = Recorder()
    Backtest(recorder.attach(Strategy), None, "2024-01-01 00:00", "2024-01-01 00:02", SYMBOLS[:1],
             history_size=0).launche()
    path = report(recorder, candle_files.root / "reports" / "report.html")
    return path, path.read_bytes()


def test_a_run_that_failed_while_loading_is_refused_by_name(good_report):
    path, before = good_report
    recorder = Recorder()
    backtest = Backtest(recorder.attach(Strategy), None, "2024-01-01 00:00", "2024-01-01 00:02", SYMBOLS,
                        history_size=0)
    with pytest.raises(RuntimeError):
        backtest.launche()  # there is no candle file of HYPE
    with pytest.raises(ValueError) as raised:
        report(recorder, path)
    assert str(raised.value) == ("the run of this recording stopped before the candles of HYPE were loaded (did "
                                 "launche() raise?): there are no prices to draw")
    assert (path.read_bytes(), sorted(p.name for p in path.parent.iterdir())) == (before, ["report.html"])


def _half_then_full(self, data, encoding=None, errors=None, newline=None):
    with open(self, "w", encoding=encoding) as file:
        file.write(data[:len(data) // 2])
    raise OSError(errno.ENOSPC, "No space left on device")


def _full_disk(descriptor):
    raise OSError(errno.ENOSPC, "No space left on device")


@pytest.mark.parametrize("fails, replacement", [("write_text", _half_then_full), ("fsync", _full_disk)])
def test_a_write_that_fails_midway_leaves_the_report_already_there(good_report, monkeypatch, fails,
                                                                   replacement):
    path, before = good_report
    recorder = Recorder()
    Backtest(recorder.attach(Strategy), None, "2024-01-01 00:00", "2024-01-01 00:01", SYMBOLS[:1],
             history_size=0).launche()
    monkeypatch.setattr(pathlib.Path if fails == "write_text" else os, fails, replacement)
    with pytest.raises(OSError) as raised:
        report(recorder, path)
    assert raised.value.errno == errno.ENOSPC
    monkeypatch.undo()
    assert (path.read_bytes(), sorted(p.name for p in path.parent.iterdir())) == (before, ["report.html"])
