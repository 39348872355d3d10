"""Sweeps of the swap trend example on the synthetic sample candles, through the default local pool and through
a Dask cluster of local processes, and what a sweep does with runs that fail and workers that die."""

import concurrent.futures
import pathlib
import re
import sys
import threading

import pytest

import zarn
from zarn import Codes, LogLevel, sweep
from zarn.data.sample import write_sample_data

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent / "examples"
BEGIN, END = "2024-01-01 00:00", "2024-01-01 03:00"
SLOWEST = 90
# A statistic of the sheet that the trend strategy's parameters move.
STATISTIC = "return_pct"
DIED = "BrokenProcessPool: A process in the process pool was terminated abruptly while the future was running " \
       "or pending."


@pytest.fixture(scope="module")
def workdir(tmp_path_factory):
    directory = tmp_path_factory.mktemp("sweep")
    write_sample_data(directory, begin=BEGIN, end=END, history=SLOWEST)
    return directory


@pytest.fixture(scope="module")
def trend():
    """The swap trend example, importable by name in every worker process started from now on."""
    sys.path.insert(0, str(EXAMPLES))
    import swap_trend

    yield swap_trend
    sys.path.remove(str(EXAMPLES))


@pytest.fixture(scope="module")
def dask_client(trend):
    distributed = pytest.importorskip("distributed")
    import dask

    # A task whose worker dies fails at once, rather than after Dask has tried it on other workers too.
    with dask.config.set({"distributed.scheduler.allowed-failures": 0}), distributed.LocalCluster(
            n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0", silence_logs=40) as cluster, \
            distributed.Client(cluster) as client:
        yield client


def fixed(trend):
    """The trend strategy's parameters other than the two window lengths, one value each."""
    return {name: [value] for name, value in trend.PARAMS.items() if name not in ("fast", "slow")}


def run_trend(trend, workdir, grid, **options):
    options.setdefault("progress", False)
    return sweep(trend.SwapTrend, grid, begin=BEGIN, end=END, symbols=trend.SYMBOLS, workdir=workdir, cash=0,
                 margin=1000, history_size=SLOWEST, **options)


def run_fragile(workdir, fates, **options):
    import sweep_workers

    options.setdefault("progress", False)
    return sweep(sweep_workers.Fragile, [{"n": n, "fate": fate} for n, fate in enumerate(fates)], begin=BEGIN,
                 end="2024-01-01 00:10", symbols=[(Codes.BTC_SWAP, "0.00035", "0.0001", 10)], workdir=workdir,
                 history_size=0, **options)


def without_run_times(table):
    """The table as a DataFrame, without the one column that differs from run to run. Unlike Arrow's own
    comparison, DataFrame.equals counts NaN (a ratio over nothing) as equal to NaN in the same place."""
    return table.drop_columns(["run_seconds"]).to_pandas()


@pytest.fixture(scope="module")
def twelve(trend):
    return {"fast": [5, 10, 20, 30], "slow": [40, 60, SLOWEST], **fixed(trend)}


@pytest.fixture(scope="module")
def local_table(trend, workdir, twelve):
    return run_trend(trend, workdir, twelve)


def test_a_twelve_point_grid_gives_a_row_per_parameter_set_in_grid_order(local_table, twelve):
    rows = local_table.to_pylist()
    assert [(row["fast"], row["slow"]) for row in rows] == [(f, s) for f in twelve["fast"] for s in twelve["slow"]]
    assert all(row["error"] is None and row["run_seconds"] > 0 and row[STATISTIC] is not None for row in rows)
    assert len({row[STATISTIC] for row in rows}) > 1
    assert local_table.column_names[:2] == ["fast", "slow"]
    assert local_table.column_names[-2:] == ["run_seconds", "error"]


def test_runs_started_from_the_costliest_down_fill_the_rows_of_the_grid(local_table, trend, workdir, twelve):
    table = run_trend(trend, workdir, twelve, cost=lambda params: params["slow"] - params["fast"])
    assert without_run_times(table).equals(without_run_times(local_table))


def test_a_dask_cluster_gives_the_same_table_to_the_last_digit(local_table, dask_client, trend, workdir, twelve):
    executor = dask_client.get_executor()
    remote = run_trend(trend, workdir, twelve, executor=executor)
    assert without_run_times(remote).equals(without_run_times(local_table))


def test_a_run_that_raises_and_a_worker_that_dies_fill_their_error_and_the_others_go_on(workdir):
    table = run_fragile(workdir, [None, "raise", None, "die", None, None])
    assert table.column("error").to_pylist() == [None, "ValueError: refused 1", None, DIED, None, None]
    assert table.column("run_seconds").is_null().to_pylist() == [False, False, False, True, False, False]
    assert [value is None for value in table.column(STATISTIC).to_pylist()] == [False, True, False, True, False,
                                                                                 False]


def test_a_parameter_set_that_cannot_be_sent_fails_its_row_and_the_others_go_on(workdir):
    import sweep_workers

    grid = [{"n": 0, "fate": None}, {"n": 1, "fate": None, "unsendable": lambda: 0}, {"n": 2, "fate": None}]
    table = sweep(sweep_workers.Fragile, grid, begin=BEGIN, end="2024-01-01 00:10",
                  symbols=[(Codes.BTC_SWAP, "0.00035", "0.0001", 10)], workdir=workdir, history_size=0, progress=False)
    errors = table.column("error").to_pylist()
    assert errors[0] is None and errors[2] is None
    assert errors[1] == ("AttributeError: Can't pickle local object 'test_a_parameter_set_that_cannot_be_sent_fails_its_"
                         "row_and_the_others_go_on.<locals>.<lambda>'")


def test_on_a_dask_cluster_a_run_that_raises_or_kills_its_worker_fills_its_error(dask_client, workdir):
    executor = dask_client.get_executor()
    errors = run_fragile(workdir, ["raise", None], executor=executor).column("error").to_pylist()
    assert errors == ["ValueError: refused 0", None]
    # On its own: Dask fails every task queued on a worker that dies, whichever of them killed it.
    [error] = run_fragile(workdir, ["die"], executor=executor).column("error").to_pylist()
    assert error.startswith("KilledWorker: Attempted to run task 'run_task-"), error


def test_maximize_by_name_sorts_from_the_best_down_with_failed_runs_last(trend, workdir, local_table):
    grid = [{"fast": 0, "slow": 40, **fixed_values(trend)}] + local_table.select(["fast", "slow"]).to_pylist()
    grid[1:] = [{**row, **fixed_values(trend)} for row in grid[1:]]
    table = run_trend(trend, workdir, grid, maximize=STATISTIC)
    values = table.column(STATISTIC).to_pylist()
    assert values[:-1] == sorted(local_table.column(STATISTIC).to_pylist(), reverse=True)
    assert table.column("error").to_pylist()[-1] == "ValueError: timeperiod must be a whole number of at least 1, not 0"
    assert "objective" not in table.column_names


def test_maximize_by_a_function_adds_its_column_and_sorts_by_it(trend, workdir, twelve, local_table):
    def loss(sheet):
        return -sheet[STATISTIC]

    table = run_trend(trend, workdir, twelve, maximize=loss)
    assert table.column("objective").to_pylist() == sorted((-value for value in
                                                            local_table.column(STATISTIC).to_pylist()), reverse=True)
    in_grid_order = [("fast", "ascending"), ("slow", "ascending")]
    assert without_run_times(table.drop_columns(["objective"]).sort_by(in_grid_order)).equals(
        without_run_times(local_table))


def fixed_values(trend):
    return {name: values[0] for name, values in fixed(trend).items()}


def test_the_constraint_leaves_out_parameter_sets_before_any_run(trend, workdir, local_table):
    seen = []

    def fast_below_half_slow(params):
        seen.append((params["fast"], params["slow"]))
        return params["fast"] * 2 < params["slow"]

    grid = {"fast": [10, 30], "slow": [40, 60], **fixed(trend)}
    table = run_trend(trend, workdir, grid, constraint=fast_below_half_slow)
    assert seen == [(10, 40), (10, 60), (30, 40), (30, 60)]
    assert table.select(["fast", "slow"]).to_pylist() == [{"fast": 10, "slow": 40}, {"fast": 10, "slow": 60}]


def test_the_progress_bar_counts_the_runs_and_shows_the_best_so_far(workdir, capsys):
    run_fragile(workdir, [None, "raise", None], maximize=STATISTIC, progress=True)
    captured = capsys.readouterr()
    last = captured.err.replace("\r", "\n").strip().splitlines()[-1]
    assert last.startswith("sweep: 100%")
    # tqdm gives the rate as runs a second, or as seconds a run when that is below one.
    assert "3/3" in last and ("run/s" in last or "s/run" in last)
    assert re.search(r"\[\d\d:\d\d<\d\d:\d\d", last)  # time taken and time left
    assert "failed=1" in last and f"best {STATISTIC}=0" in last


@pytest.fixture
def no_runs(monkeypatch):
    """Fails the test if the sweep gets as far as starting runs."""

    def outcomes(tasks, executor):
        raise AssertionError("a run was started")

    monkeypatch.setattr(sys.modules["zarn.research.parameter_sweep"], "outcomes", outcomes)


def test_without_tqdm_the_bar_asks_for_the_extra_and_nothing_runs(workdir, monkeypatch, no_runs):
    monkeypatch.setitem(sys.modules, "tqdm", None)
    with pytest.raises(ImportError) as raised:
        run_fragile(workdir, [None], progress=True)
    assert str(raised.value) == ("the sweep's progress bar needs tqdm: pip install 'zarn[sweep]' (or pass "
                                 "progress=False)")


@pytest.mark.parametrize("log_level, logged", [(None, False), ((LogLevel.Info, LogLevel.Info), True)])
def test_runs_log_warnings_only_unless_told_otherwise(workdir, capfd, log_level, logged):
    options = {} if log_level is None else {"log_level": log_level}
    # A thread of this process runs the backtest, so its log lines reach this process's standard output.
    with concurrent.futures.ThreadPoolExecutor(1) as executor:
        table = run_fragile(workdir, [None], executor=executor, **options)
    assert table.column("error").to_pylist() == [None]
    out = capfd.readouterr().out
    assert ("回测完成" in out) is logged, out  # the engine's completion line, an Info line
    assert (out == "") is not logged


def typed_in_a_session(**attributes):
    """A strategy class as if typed into an interactive session, so that it has to travel by value."""
    return type("Typed", (zarn.Strategy,), {"__module__": "__main__", **attributes})


@pytest.mark.parametrize("arguments, error, message", [
    (lambda tmp: dict(workdir=tmp / "missing"), NotADirectoryError, "workdir '{tmp}/missing' is not a directory"),
    (lambda tmp: dict(strategy=typed_in_a_session(lock=threading.Lock())), TypeError,
     "the strategy cannot be sent to the worker processes: cannot pickle '_thread.lock' object"),
    (lambda tmp: dict(maximize=3), TypeError,
     "maximize must be a statistic's name or a function of the statistics sheet, not int"),
])
def test_mistakes_are_refused_before_any_run(workdir, tmp_path, no_runs, arguments, error, message):
    given = dict(strategy=zarn.Strategy, workdir=workdir) | arguments(tmp_path)
    with pytest.raises(error) as raised:
        sweep(given.pop("strategy"), {"n": [1]}, begin=BEGIN, end=END, symbols=[], progress=False, **given)
    assert str(raised.value) == message.format(tmp=tmp_path)


@pytest.mark.parametrize("grid, maximize, error, message", [
    ({"fast": [1]}, "sharp", KeyError, "maximize: the statistics sheet has no 'sharp' (it has "),
    ({STATISTIC: [1]}, None, ValueError, f"the parameter '{STATISTIC}' has the name of a statistic; rename it"),
])
def test_names_the_sheet_contradicts_are_refused_at_the_first_finished_run(workdir, grid, maximize, error, message):
    import sweep_workers

    with pytest.raises(error) as raised:
        sweep(sweep_workers.Fragile, [{**params, "fate": None, "n": 0} for params in
                                         [dict(zip(grid, values)) for values in zip(*grid.values())]],
              begin=BEGIN, end="2024-01-01 00:10", symbols=[(Codes.BTC_SWAP, "0", "0", 1)], workdir=workdir,
              history_size=0, maximize=maximize, progress=False)
    assert str(raised.value.args[0]).startswith(message)


def test_a_worker_process_holds_its_memory_flat_from_run_to_run(workdir):
    import sweep_workers
    from zarn.research.parameter_sweep import QUIET
    from zarn.research.server import process_context
    from zarn.research.worker import Task

    # A strategy that keeps its history batch would hold every run's candles if a finished run were not freed.
    task = Task(sweep_workers.KeepsHistory, {}, BEGIN, "2024-01-01 00:10", [(Codes.BTC_SWAP, "0", "0", 10),
                (Codes.ETH_SWAP, "0", "0", 10)], str(workdir), {"history_size": SLOWEST, "log_level": QUIET})
    with concurrent.futures.ProcessPoolExecutor(1, mp_context=process_context()) as worker:
        (resident, objects), (resident_after, objects_after) = worker.submit(
            sweep_workers.footprints, task, 1000, 500).result()
    assert resident_after - resident < 1 << 20
    assert objects_after - objects < 100


@pytest.mark.parametrize("as_notebook", [False, True], ids=["as a sweep worker", "as a notebook"])
@pytest.mark.parametrize("kind", ["list", "numpy", "arrow"])
def test_a_process_holds_its_memory_flat_over_200_runs_whatever_the_strategy_keeps(workdir, kind, as_notebook):
    import sweep_workers
    from zarn.research.parameter_sweep import QUIET
    from zarn.research.server import process_context
    from zarn.research.worker import Task

    # Each run's strategy keeps about 5 MiB that only a collection of its cycle through the context frees; as a
    # notebook, the engine's rule alone collects, and the heap blocks it frees are filled again by the next runs.
    task = Task(sweep_workers.Keeping, {"kind": kind}, BEGIN, "2024-01-01 00:10", [(Codes.BTC_SWAP, "0", "0", 10)],
                str(workdir), {"history_size": SLOWEST, "log_level": QUIET})
    with concurrent.futures.ProcessPoolExecutor(1, mp_context=process_context()) as worker:
        (resident, objects), (resident_after, objects_after) = worker.submit(
            sweep_workers.worker_footprints, task, 200, (20, 200), as_notebook).result()
    assert resident_after - resident < 16 << 20
    assert objects_after - objects < 1000
