"""zarn.optimize: a seeded model-based search over the sweep's worker pool finds the grid's best point of a smooth
objective in fewer runs than the grid, gives the same trials again with the same seed, and records pruned and
failed trials."""

import concurrent.futures
import sys

import pytest

from zarn import Codes, optimize, sweep
from zarn.data.sample import write_sample_data

optuna = pytest.importorskip("optuna")

BEGIN, END = "2024-01-01 00:00", "2024-01-01 00:10"
SYMBOLS = [(Codes.BTC_SWAP, "0.00035", "0.0001", 10)]
SPACE = {"a": range(15), "b": range(10)}


@pytest.fixture(scope="module")
def workdir(tmp_path_factory):
    directory = tmp_path_factory.mktemp("optimize")
    write_sample_data(directory, begin=BEGIN, end="2024-01-01 01:00")
    return directory


def fees_paid(sheet):
    return -sheet["fees"]


def search(workdir, strategy_name="PaysFees", space=SPACE, **options):
    import sweep_workers

    options = {"maximize": fees_paid, "n_trials": 60, "seed": 3, "parallel": 4, "progress": False} | options
    return optimize(getattr(sweep_workers, strategy_name), space, begin=BEGIN, end=END, symbols=SYMBOLS,
                    workdir=workdir, history_size=0, **options)


@pytest.fixture(scope="module")
def searched(workdir):
    return search(workdir)


def test_the_search_finds_the_grids_best_point_in_fewer_runs_than_the_grid(workdir, searched):
    import sweep_workers

    grid = sweep(sweep_workers.PaysFees, SPACE, begin=BEGIN, end=END, symbols=SYMBOLS, workdir=workdir,
                 history_size=0, maximize=fees_paid, progress=False)
    best = grid.slice(0, 1).to_pylist()[0]
    assert (best["a"], best["b"]) == (7, 3) and grid.num_rows == 150
    assert searched.best_params == {"a": 7, "b": 3}
    assert searched.best_value == best["objective"]
    assert searched.trials == 60 and searched.runs < 60 < grid.num_rows
    assert searched.runs == searched.table.num_rows
    assert searched.table.column_names[:3] == ["trial", "a", "b"]
    assert searched.table.column_names[-3:] == ["run_seconds", "error", "state"]
    assert searched.table.slice(0, 1).to_pylist()[0]["objective"] == best["objective"]
    assert set(searched.table.column("state").to_pylist()) == {"complete"}
    assert repr(searched) == (f"Optimization({searched.runs} runs for 60 trials, best value "
                              f"{best['objective']!r} at {{'a': 7, 'b': 3}})")
    assert searched._repr_html_().startswith(f"<p>Optimization({searched.runs} runs for 60 trials")
    assert searched._repr_html_().count("<tr") == 11  # the header and the ten best rows


def test_the_same_seed_gives_the_same_trials_and_another_seed_others(workdir, searched):
    again = search(workdir)
    other = search(workdir, seed=4)
    assert without_run_times(again.table).equals(without_run_times(searched.table))
    assert (again.best_params, again.runs) == (searched.best_params, searched.runs)
    assert drawn(other) != drawn(searched)


def without_run_times(table):
    """The table as a DataFrame, where NaN equals NaN, without the one column that differs from run to run."""
    return table.drop_columns(["run_seconds"]).to_pandas()


def drawn(found):
    return found.table.select(["trial", "a", "b"]).to_pylist()


@pytest.mark.filterwarnings("ignore:BruteForceSampler is experimental")
def test_pruned_and_failed_trials_have_their_rows_and_the_others_go_on(workdir):
    space = {"fate": [None, "raise", "prune", "refused", "hang"], "n": [0]}
    # The sampler stops the search once it has drawn every point: after the 5 of the first batch, of 10 trials.
    found = search(workdir, "Fragile", space, maximize="return_pct", seed=None, n_trials=10, timeout=3, parallel=5,
                   sampler=optuna.samplers.BruteForceSampler(seed=0),
                   constraint=lambda params: params["fate"] != "refused")
    rows = {row["fate"]: (row["state"], row["error"]) for row in found.table.to_pylist()}
    assert rows == {None: ("complete", None), "raise": ("failed", "ValueError: refused 0"),
                    "prune": ("pruned", "TrialPruned: hopeless"),
                    "refused": ("pruned", "pruned: the constraint refused these parameters"),
                    "hang": ("failed", "TimeoutError: the run took longer than 3 s")}
    assert (found.trials, found.runs, found.best_params) == (5, 4, {"fate": None, "n": 0})
    assert found.table.slice(0, 1).column("fate").to_pylist() == [None]


def test_every_kind_of_value_can_be_searched(workdir):
    space = {"fate": [None], "n": (0, 3), "x": (0.5, 1.5), "code": [Codes.BTC_SWAP, Codes.ETH_SWAP]}
    found = search(workdir, "Fragile", space, maximize="return_pct", n_trials=6)
    for row in found.table.to_pylist():
        assert row["n"] in range(4) and 0.5 <= row["x"] <= 1.5 and row["code"] in ("BTC_SWAP", "ETH_SWAP")
    assert found.best_params["code"] in (Codes.BTC_SWAP, Codes.ETH_SWAP)


@pytest.fixture
def no_runs(monkeypatch):
    def outcomes(tasks, executor):
        raise AssertionError("a run was started")

    monkeypatch.setattr(sys.modules["zarn.research.model_search"], "outcomes", outcomes)


@pytest.mark.parametrize("space, options, error, message", [
    (5, {}, TypeError, "space must be a mapping of parameter names to ranges, (low, high) pairs or lists of "
                       "choices, not int"),
    ({}, {}, ValueError, "the space has no parameters"),
    ({"a": 3}, {}, TypeError, "space['a'] must be a range, a (low, high) pair or a list of choices, not int"),
    ({"a": "xyz"}, {}, TypeError, "space['a'] must be a range, a (low, high) pair or a list of choices, not str"),
    ({"a": range(0)}, {}, ValueError, "space['a'] has no values"),
    ({"a": []}, {}, ValueError, "space['a'] has no values"),
    ({"a": (1, 2, 3)}, {}, TypeError, "space['a']: a tuple must be a (low, high) pair of numbers, not (1, 2, 3)"),
    ({"a": ("x", 2)}, {}, TypeError, "space['a']: a tuple must be a (low, high) pair of numbers, not ('x', 2)"),
    ({"a": (2, 2)}, {}, ValueError, "space['a']: low 2 must be below high 2"),
    ({"trial": [1]}, {}, ValueError, "the parameter name 'trial' is taken by a column of the result table; "
                                     "rename it"),
    ({"error": [1]}, {}, ValueError, "the parameter name 'error' is taken by a column of the result table; "
                                     "rename it"),
    ({"a": [1]}, {"n_trials": 0}, ValueError, "n_trials must be a positive int, not 0"),
    ({"a": [1]}, {"parallel": 0}, ValueError, "parallel must be a positive int, not 0"),
    ({"a": [1]}, {"sampler": "tpe"}, ValueError, "seed seeds the default sampler: give the seed to the sampler you "
                                                 "pass instead"),
    ({"a": [1]}, {"maximize": 3}, TypeError, "maximize must be a statistic's name or a function of the statistics "
                                             "sheet, not int"),
])
def test_mistakes_are_refused_before_any_trial(workdir, no_runs, space, options, error, message):
    with pytest.raises(error) as raised:
        search(workdir, space=space, **options)
    assert str(raised.value) == message


def test_without_optuna_the_search_asks_for_the_extra(workdir, monkeypatch, no_runs):
    monkeypatch.setitem(sys.modules, "optuna", None)
    with pytest.raises(ImportError) as raised:
        search(workdir)
    assert str(raised.value) == "zarn.optimize needs optuna: pip install 'zarn[search]'"


def test_an_executor_runs_the_same_trials_as_the_default_pool(workdir, searched):
    # One thread: a run changes the working directory of its process for as long as it lasts.
    with concurrent.futures.ThreadPoolExecutor(1) as executor:
        elsewhere = search(workdir, executor=executor)
    assert without_run_times(elsewhere.table).equals(without_run_times(searched.table))
