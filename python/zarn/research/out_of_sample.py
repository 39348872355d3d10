"""Walk-forward analysis: parameters chosen on each training window, by a sweep of a grid or a model-based search,
then run on the test window right after it; the test runs together are the out-of-sample record."""

from __future__ import annotations

import os
from collections.abc import Callable, Iterable, Mapping
from concurrent.futures import Executor
from typing import Any

import pyarrow as pa

from ..__core import Backtest
from ..results.recorder import Recorder
from ..data.check import check_data
from ..data.clock import MINUTE_NS, moment
from ..results.recording import MICROSECONDS, Recording
from ..results.sheet import stats
from .grid import Grid, parameter_sets
from .model_search import optimize
from .objective import Maximize, Objective
from .parameter_sweep import QUIET, sweep
from .progress import Progress
from .stitching import stitched_equity, stitched_sheet
from .table import sweep_table
from .walk_forward_result import WalkForward
from .windows import Window, windows
from .worker import Outcome, describe

NO_TRAINING_RUN = "no run of the training window finished with a score"


def walk_forward(strategy: Callable[[], Any], space_or_grid: Any, *, begin: Any, end: Any, train: Any, test: Any,
                 maximize: Maximize, symbols: Any, workdir: str | os.PathLike[str], step: Any = None,
                 n_trials: int | None = None, seed: int | None = None, anchored: bool = False,
                 executor: Executor | None = None, constraint: Callable[[dict[str, Any]], object] | None = None,
                 progress: bool = True, timeout: float | None = None, **backtest_kwargs: Any) -> WalkForward:
    """For each window from `begin` to `end` (texts or aware datetimes, whole minutes; `end` is the last minute
    tested): chooses the parameters that maximize `maximize` on its `train` span, then runs them on its `test`
    span, right after. `train`, `test` and `step` are timedeltas or texts such as "90min", "12h", "7d"; `step`
    (`test` by default, at least `test`) moves each window on from the one before, and `anchored=True` keeps
    every training span starting at `begin`.

    - With `n_trials` None, `space_or_grid` is a grid and every set of it runs on each training span
      (`zarn.sweep`); with `n_trials`, it is a space searched in that many trials (`zarn.optimize`, seeded by
      `seed`, which needs `pip install 'zarn[search]'`).
    - No run of a training span reaches a minute of its test span: its `end` is the minute before the test
      begins, so neither its clock nor the candles it loads go further. The test run starts with the history
      before its own `begin`, as a live run would.
    - The other keywords go to every `Backtest`, as for `zarn.sweep`; the training runs use its worker pool (or
      `executor`, and `timeout` for each), the test runs run here, one per window, with a recorder.
    - Candle files under `workdir` that do not cover every window (with `history_size` before the first) are
      refused before any run, with ValueError and what they cover (`zarn.check_data`).

        from zarn import Codes, Strategy, walk_forward

        class Idle(Strategy):
            pass

        if __name__ == "__main__":
            found = walk_forward(Idle, {"window": [10, 20]}, begin="2024-01-01", end="2024-01-03 23:59",
                                 train="2d", test="1d", maximize="return_pct", workdir=".demo",
                                 symbols=[(Codes.BTC_SWAP, "0.00035", "0.0001", 10)])
            print(found.windows.to_pandas(), found.sheet)
    """
    spans = windows(begin, end, train, test, step, anchored)
    objective = Objective(maximize)
    grid = parameter_sets(space_or_grid, constraint) if n_trials is None else []
    workdir = os.path.abspath(workdir)
    if not os.path.isdir(workdir):
        raise NotADirectoryError(f"workdir {workdir!r} is not a directory")
    # The test runs read the candle files here: candles that fall short would fail every window after its
    # training, with the engine's terse message alone.
    covered = check_data(symbols, spans[0].train_span()[0], spans[-1].test_span()[1],
                         backtest_kwargs.get("history_size", 5000), workdir)
    if not covered.ok:
        raise ValueError(covered.explain())
    backtest_kwargs.setdefault("log_level", QUIET)
    run = {"symbols": symbols, "workdir": workdir, "executor": executor, "maximize": maximize, "progress": False,
           "timeout": timeout, **backtest_kwargs}
    chosen: list[tuple[dict[str, Any] | None, Any]] = []
    tested: list[tuple[int, Recording]] = []
    outcomes: list[Outcome] = []
    with Progress(len(spans), progress, None, unit="window", desc="walk-forward") as bar:
        for number, window in enumerate(spans):
            first, last = window.train_span()
            if n_trials is None:
                best = _best_of(sweep(strategy, grid, begin=first, end=last, **run), grid, objective)
            else:
                found = optimize(strategy, space_or_grid, begin=first, end=last, n_trials=n_trials, seed=seed,
                                 constraint=constraint, **run)
                best = (found.best_params, found.best_value)
            chosen.append(best)
            outcome, recording = _tested(strategy, best[0], window, symbols, workdir, backtest_kwargs)
            outcomes.append(outcome)
            if recording is not None:
                tested.append((number, recording))
            bar.advance(outcome.error is not None, None)
    if not tested:
        raise RuntimeError(f"no window has a test run: {outcomes[0].error}")
    equity = stitched_equity(tested)
    return WalkForward(_windows_table(spans, chosen, outcomes), equity, stitched_sheet(equity, tested))


def _best_of(table: pa.Table, grid: list[dict[str, Any]], objective: Objective) -> tuple[dict[str, Any] | None, Any]:
    """The parameters and score of the first row of a ranked sweep, when that run finished with a score."""
    column = objective.maximize if isinstance(objective.maximize, str) else "objective"
    row = table.slice(0, 1).to_pylist()[0]
    if row["error"] is not None or row[column] is None or row[column] != row[column]:
        return None, None
    names = {name for params in grid for name in params}
    # The set of the grid whose values the row shows (a value Arrow cannot hold shows as its text).
    for params in grid:
        if all(_shows(params.get(name), row[name]) for name in names):
            return params, row[column]
    return None, None


def _shows(value: Any, shown: Any) -> bool:
    return bool(value == shown) or (value is not None and str(value) == shown)


def _tested(strategy: Callable[[], Any], params: dict[str, Any] | None, window: Window, symbols: Any,
            workdir: str, backtest_kwargs: Mapping[str, Any]) -> tuple[Outcome, Recording | None]:
    """The test run of a window with the chosen parameters, in this process from the working directory."""
    if params is None:
        return Outcome(None, NO_TRAINING_RUN, None), None
    first, last = window.test_span()
    previous = os.getcwd()
    recorder = Recorder()
    try:
        os.chdir(workdir)
        Backtest(recorder.attach(strategy), params, first, last, symbols, **backtest_kwargs).launche()
        recording = recorder.recording()
        return Outcome(stats(recording), None, None), recording
    except Exception as error:
        return Outcome(None, describe(error), None), None
    finally:
        os.chdir(previous)


def _windows_table(spans: list[Window], chosen: list[tuple[dict[str, Any] | None, Any]],
                   outcomes: list[Outcome]) -> pa.Table:
    table = sweep_table([params or {} for params, _ in chosen], outcomes, [score for _, score in chosen])
    table = table.rename_columns(["train_score" if name == "objective" else name for name in table.column_names])
    table = table.drop_columns(["run_seconds"])
    bounds = {"window": pa.array(range(len(spans)), pa.int64()),
              "train_begin": _times(span.train_begin for span in spans),
              "train_end": _times(span.test_begin - MINUTE_NS for span in spans),
              "test_begin": _times(span.test_begin for span in spans),
              "test_end": _times(span.test_end - MINUTE_NS for span in spans)}
    for position, (name, values) in enumerate(bounds.items()):
        table = table.add_column(position, name, values)
    return table


def _times(nanos: Iterable[int]) -> pa.Array:
    return pa.array([moment(ns) for ns in nanos], MICROSECONDS)
