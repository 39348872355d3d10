"""Parameter sweeps: one backtest per parameter set, run in parallel worker processes, gathered into one table
ranked by what the caller maximizes."""

from __future__ import annotations

import os
from collections.abc import Callable
from concurrent.futures import Executor
from typing import Any

import pyarrow as pa

from ..__core import LogLevel
from .grid import Grid, parameter_sets
from .objective import Maximize, Objective, check_sheet, ranked
from .pool import outcomes
from .progress import Progress
from .start_order import Cost, start_order
from .shipping import shipped
from .table import ready_conversions, sweep_table
from .worker import Outcome, Task

# The engine's and the strategy's log thresholds in the workers unless the caller sets `log_level`: warnings and
# errors still show, the lines every run writes (loading, completion) do not.
QUIET = (LogLevel.Warn, LogLevel.Warn)


def sweep(strategy: Callable[[], Any], grid: Grid, *, begin: Any, end: Any, symbols: Any,
          workdir: str | os.PathLike[str], executor: Executor | None = None, maximize: Maximize | None = None,
          constraint: Callable[[dict[str, Any]], object] | None = None, progress: bool = True,
          timeout: float | None = None, cost: Cost | None = None, **backtest_kwargs: Any) -> pa.Table:
    """Runs `Backtest(strategy, params, begin, end, symbols, **backtest_kwargs)` once per parameter set of `grid`
    and returns one row per set: the parameters, every statistic of the run's sheet (`zarn.stats`),
    `run_seconds` (the backtest's time in its worker) and `error` (null, or the type and text of what ended the run).

    - `grid`: a mapping of parameter names to lists of values, meaning every combination of them, or an
      iterable of parameter dicts. Each set is handed to the strategy's `__on_init__` as `params`, a dict.
    - `constraint(params)`: when given, only the sets for which it is true are run.
    - `workdir`: the directory holding `data/`, where each worker runs its backtest and reads the candle files
      itself; only parameters and results travel between processes. A relative path is taken from the current
      directory.
    - `executor`: None for a pool of worker processes, one per usable core; a worker that dies (killed, out of
      memory) fails only the run it had. Any `concurrent.futures.Executor` may be given instead, such as a Dask
      `distributed.Client(...).get_executor()`; a future of it that fails has that failure as its run's error.
      A strategy class the workers cannot import by name (defined in a notebook, an interactive session or a
      function) is sent to them by value with cloudpickle.
    - `maximize`: a statistic's name, or a function of the statistics sheet (`zarn.Stats`) whose values then
      fill an `objective` column; the rows are sorted from the highest value down, failed runs last. Without it
      the rows keep the order of the grid.
    - `progress`: a progress bar on standard error (needs tqdm, `pip install 'zarn[sweep]'`).
    - `timeout`: seconds a run of the default pool may take; a run that takes longer is stopped with its worker,
      its row's error is "TimeoutError: the run took longer than <timeout> s", and a fresh worker goes on.
    - `cost`: what each run costs, so that the runs start from the costliest down and no long run starts last
      with the other workers idle: a function of the parameter set giving any number that grows with the run
      time (`lambda params: params["slow"]`, say), or an earlier sweep's table, whose `run_seconds` are then
      matched by the parameters (sets it lacks start first). The table's rows keep their order either way.
    - `log_level` defaults to warnings and errors only, so that each run's routine log lines stay out of the
      terminal.

    A failed run ends only its own row. An exception in the calling process (KeyboardInterrupt, say) stops the
    sweep: no run is started any more, the default pool's workers and what they started are killed at once,
    and the exception goes on. Mistakes in the arguments raise TypeError or ValueError before any run;
    a statistic to maximize that the sheet lacks raises KeyError at the first finished run.

        from zarn import Codes, Strategy, sweep
        from zarn.data.sample_workdir import prepare_sample_workdir

        class Idle(Strategy):
            pass

        if __name__ == "__main__":  # saved as a script: the workers import it without running this part
            prepare_sample_workdir(".demo")
            table = sweep(Idle, {"unused": [1, 2]}, begin="2024-01-01", end="2024-01-02",
                          symbols=[(Codes.BTC_SWAP, "0.00035", "0.0001", 10)], workdir=".demo")
            print(table.to_pandas())
    """
    param_sets = parameter_sets(grid, constraint)
    objective = None if maximize is None else Objective(maximize)
    workdir = os.path.abspath(workdir)
    if executor is None and not os.path.isdir(workdir):
        raise NotADirectoryError(f"workdir {workdir!r} is not a directory")
    _check_timeout(timeout, executor)
    backtest_kwargs.setdefault("log_level", QUIET)
    strategy = shipped(strategy, local=executor is None)
    order = start_order(param_sets, cost)
    tasks = [Task(strategy, param_sets[index], begin, end, symbols, workdir, backtest_kwargs) for index in order]
    results: dict[int, Outcome] = {}
    scores: list[Any] = [None] * len(tasks)
    names = {name for params in param_sets for name in params}
    with Progress(len(tasks), progress, None if objective is None else objective.label) as bar:
        runs = outcomes(tasks, executor, timeout=timeout)
        try:
            ready_conversions()
            for started, outcome in runs:
                index = order[started]
                if outcome.sheet is not None:
                    check_sheet(outcome.sheet, names, objective)
                    if objective is not None:
                        scores[index] = objective.score(outcome.sheet)
                results[index] = outcome
                bar.advance(outcome.error is not None, None if objective is None else objective.best)
        finally:
            runs.close()  # stopped early: the runs not started yet are cancelled
    table = sweep_table(param_sets, [results[index] for index in range(len(tasks))],
                        None if objective is None or objective.is_column else scores)
    return table if objective is None else table.take(ranked(scores))


def _check_timeout(timeout: float | None, executor: Executor | None) -> None:
    if timeout is None:
        return
    if executor is not None:
        raise ValueError("timeout applies to the default pool only: the sweep cannot stop a run on an executor's "
                         "workers")
    if isinstance(timeout, bool) or not isinstance(timeout, (int, float)):
        raise TypeError(f"timeout must be a number of seconds, not {type(timeout).__name__}")
    if not timeout > 0:
        raise ValueError(f"timeout must be a positive number of seconds, not {timeout!r}")
