"""zarn.walk_forward: the windows a span gives, no training run seeing a minute of its test window (a strategy
writes every minute it saw), the per-window table and the stitched out-of-sample record."""

import datetime
import json

import numpy as np
import pytest

from zarn import Codes, walk_forward
from zarn.data.clock import MINUTE_NS, parse_time
from zarn.data.sample import write_sample_data
from zarn.research.windows import windows

BEGIN, END = "2024-01-01 00:00", "2024-01-01 05:59"
SYMBOLS = [(Codes.BTC_SWAP, "0.00035", "0.0001", 10)]
HOUR = 60 * MINUTE_NS


@pytest.fixture(scope="module")
def workdir(tmp_path_factory):
    directory = tmp_path_factory.mktemp("walk-forward")
    write_sample_data(directory, begin=BEGIN, end=END, history=30)
    return directory


def fees_paid(sheet):
    return -sheet["fees"]


def at(hours):
    return parse_time(BEGIN) + round(hours * HOUR)


@pytest.mark.parametrize("train, test, step, anchored, expected", [
    ("2h", "1h", None, False, [(0, 2, 3), (1, 3, 4), (2, 4, 5), (3, 5, 6)]),
    ("2h", "1h", "2h", False, [(0, 2, 3), (2, 4, 5)]),
    ("2h", "1h", None, True, [(0, 2, 3), (0, 3, 4), (0, 4, 5), (0, 5, 6)]),
    (datetime.timedelta(hours=4), "90min", None, False, [(0, 4, 5.5)]),
])
def test_windows_follow_one_another_and_end_by_the_last_minute(train, test, step, anchored, expected):
    found = windows(BEGIN, END, train, test, step, anchored)
    assert [(span.train_begin, span.test_begin, span.test_end) for span in found] == [
        (at(a), at(b), at(c)) for a, b, c in expected]


def test_a_training_backtest_ends_the_minute_before_its_test_begins():
    first = windows(BEGIN, END, "2h", "1h", None, False)[0]
    assert first.train_span() == ("2024-01-01 00:00", "2024-01-01 01:59")
    assert first.test_span() == ("2024-01-01 02:00", "2024-01-01 02:59")


@pytest.mark.parametrize("arguments, error, message", [
    (dict(train="2h", test="1h", step="30min"), ValueError, "step must be at least test, so that no minute is "
                                                            "tested twice"),
    (dict(train="5h", test="2h"), ValueError, "from begin to end there is no room for train (5:00:00) and then "
                                              "test (2:00:00)"),
    (dict(train="2 hours", test="1h"), ValueError, "train must be a timedelta or a text such as '90min', '12h' or "
                                                   "'7d', not '2 hours'"),
    (dict(train=datetime.timedelta(seconds=90), test="1h"), ValueError, "train must be a positive whole number "
                                                                        "of minutes, not datetime.timedelta("
                                                                        "seconds=90)"),
    (dict(train="0h", test="1h"), ValueError, "train must be a positive whole number of minutes, not '0h'"),
    (dict(train="2h", test="1h", begin=3), TypeError, "begin must be a time text or an aware datetime, not int"),
])
def test_spans_that_give_no_sound_window_are_refused(arguments, error, message):
    given = {"begin": BEGIN, "end": END, "step": None, "anchored": False} | arguments
    with pytest.raises(error) as raised:
        windows(given["begin"], given["end"], given["train"], given["test"], given["step"], given["anchored"])
    assert str(raised.value) == message


def seen_runs(directory):
    return [json.loads(path.read_text()) for path in directory.iterdir()]


def kind(run, spans):
    """("train" or "test", the window, the run) by the first and last minute of the run's clock."""
    for span in spans:
        if (run["first"], run["last"]) == (span.train_begin, span.test_begin - MINUTE_NS):
            return "train", span, run
        if (run["first"], run["last"]) == (span.test_begin, span.test_end - MINUTE_NS):
            return "test", span, run
    return None


@pytest.mark.parametrize("search", [{}, {"n_trials": 12, "seed": 1}])
def test_no_training_run_sees_a_minute_of_its_test_window(workdir, tmp_path, search):
    import sweep_workers

    grid = {"a": [5, 7, 9], "b": [3], "log": [str(tmp_path)]}
    space = grid if not search else {"a": range(4, 10), "b": [3], "log": [str(tmp_path)]}
    found = walk_forward(sweep_workers.Watches, space, begin=BEGIN, end=END, train="2h", test="1h",
                         maximize=fees_paid, symbols=SYMBOLS, workdir=workdir, history_size=30, progress=False,
                         **search)
    spans = windows(BEGIN, END, "2h", "1h", None, False)
    kinds = [kind(run, spans) for run in seen_runs(tmp_path)]
    # Every run is a training run or the test run of a window, and none saw a candle past its own last minute.
    assert None not in kinds
    for span in spans:
        training = [run for found_kind, window, run in kinds if (found_kind, window) == ("train", span)]
        tested = [run for found_kind, window, run in kinds if (found_kind, window) == ("test", span)]
        assert training and len(tested) == 1
        assert all(run["last"] == run["data_last"] == span.test_begin - MINUTE_NS for run in training)
        assert tested[0]["data_last"] == span.test_end - MINUTE_NS and tested[0]["params"] == [7, 3]
    table = found.windows.to_pylist()
    assert [(row["a"], row["b"], row["error"]) for row in table] == [(7, 3, None)] * 4
    assert [row["test_begin"] for row in table] == [datetime.datetime.fromtimestamp(span.test_begin / 1e9,
                                                    datetime.timezone(datetime.timedelta(hours=8)))
                                                    for span in spans]


def test_the_out_of_sample_curve_compounds_the_test_windows(workdir, tmp_path):
    import sweep_workers

    found = walk_forward(sweep_workers.Watches, {"a": [7, 9], "b": [3], "log": [str(tmp_path)]}, begin=BEGIN,
                         end=END, train="2h", test="1h", maximize=fees_paid, symbols=SYMBOLS, workdir=workdir,
                         history_size=30, progress=False)
    equity = found.equity.to_pydict()
    windows_seen = sorted(set(equity["window"]))
    assert windows_seen == [0, 1, 2, 3]
    stitched = np.array(equity["stitched_nav"])
    nav = np.array(equity["nav"])
    level = nav[0]
    for window in windows_seen:
        rows = np.array(equity["window"]) == window
        np.testing.assert_allclose(stitched[rows], nav[rows] / nav[rows][0] * level)
        level = stitched[rows][-1]
    product = np.prod([row["return_pct"] / 100 + 1 for row in found.windows.to_pylist()])
    assert found.sheet["return_pct"] == pytest.approx(100 * (product - 1))
    assert found.sheet["windows"] == 4
    assert found.sheet["fees"] == sum(row["fees"] for row in found.windows.to_pylist())
    assert repr(found).startswith("WalkForward(4 windows, out-of-sample return ")
    shown = found._repr_html_()
    assert shown.startswith("<p>WalkForward(4 windows") and 'class="zarn-stats"' in shown


def test_a_window_without_a_finished_training_run_has_no_test_run(workdir):
    import sweep_workers

    grid = {"fate": ["raise"], "n": [0]}
    with pytest.raises(RuntimeError) as raised:
        walk_forward(sweep_workers.Fragile, grid, begin=BEGIN, end=END, train="2h", test="1h", maximize="return_pct",
                     symbols=SYMBOLS, workdir=workdir, history_size=0, progress=False)
    assert str(raised.value) == "no window has a test run: no run of the training window finished with a score"


def test_a_missing_workdir_is_refused_before_any_run(tmp_path):
    with pytest.raises(NotADirectoryError) as raised:
        walk_forward(object, {"a": [1]}, begin=BEGIN, end=END, train="2h", test="1h", maximize="return_pct",
                     symbols=SYMBOLS, workdir=tmp_path / "missing", progress=False)
    assert str(raised.value) == f"workdir '{tmp_path}/missing' is not a directory"


def test_candles_that_do_not_cover_every_window_are_refused_before_any_run(workdir, tmp_path):
    import sweep_workers

    with pytest.raises(ValueError) as raised:
        walk_forward(sweep_workers.Watches, {"a": [7], "b": [3], "log": [str(tmp_path)]}, begin=BEGIN,
                     end="2024-01-01 07:59", train="2h", test="1h", maximize=fees_paid, symbols=SYMBOLS,
                     workdir=workdir, history_size=30, progress=False)
    assert str(raised.value).splitlines() == [
        "The candle data does not cover this run. It needs every minute from 2023-12-31 23:30:00 +08:00 "
        "(history_size 30 before begin 2024-01-01 00:00:00 +08:00) through end 2024-01-01 07:59:00 +08:00:",
        "  BTC_SWAP: 390 candles from 2023-12-31 23:30:00 +08:00 to 2024-01-01 05:59:00 +08:00, no gaps -- falls "
        "short: ends 2 h before end",
        "With history_size 30, a run fits with begin from 2024-01-01 00:00:00 +08:00 with end up to "
        "2024-01-01 05:59:00 +08:00.",
    ]
    assert not any(tmp_path.iterdir())  # no backtest started
