"""Model-based search of a parameter space with optuna: trials drawn by a sampler (TPE by default), run in the
sweep's worker pool (or any executor) a batch at a time, and told back their scores."""

from __future__ import annotations

import contextlib
import os
from collections.abc import Callable, Iterator
from concurrent.futures import Executor
from typing import Any

from .objective import Maximize, Objective, check_sheet, ranked
from .parameter_sweep import QUIET
from .pool import outcomes, usable_cores
from .progress import Progress
from .search_result import Optimization
from .search_space import Space, dimensions, suggested
from .shipping import shipped
from .table import ready_conversions, sweep_table
from .worker import Outcome, Task

REFUSED = "pruned: the constraint refused these parameters"


def optimize(strategy: Callable[[], Any], space: Space, *, maximize: Maximize, n_trials: int, begin: Any,
             end: Any, symbols: Any, workdir: str | os.PathLike[str], sampler: Any = None, seed: int | None = None,
             executor: Executor | None = None, parallel: int | None = None,
             constraint: Callable[[dict[str, Any]], object] | None = None, progress: bool = True,
             timeout: float | None = None, **backtest_kwargs: Any) -> Optimization:
    """Searches `space` for the parameters that maximize `maximize` in `n_trials` trials of optuna's `sampler`
    (`optuna.samplers.TPESampler(seed=seed)` unless given), running `Backtest(strategy, params, begin, end,
    symbols, **backtest_kwargs)` for each in the worker pool of `zarn.sweep`, or on `executor`.

    - `space`: per parameter, a `range` of integers, a `(low, high)` pair (integers, or floats when either end is
      a float; both ends included) or a list of choices (any values).
    - `maximize`: a statistic's name or a function of the statistics sheet, as for `zarn.sweep`.
    - `parallel`: the trials run at once, a batch: the sampler draws a batch from every trial finished before
      it, so a seeded search gives the same trials whatever order its runs finish in. By default one per usable
      core.
    - A trial is pruned when `constraint(params)` is false (it does not run) or when the strategy raises
      `optuna.TrialPruned`; a run that fails, or whose score is None or NaN, fails its trial. Both have a row.
    - `timeout`: as for `zarn.sweep`, the seconds a run may take on the default pool; a run that outlasts it fails
      its trial.
    - The other keywords are those of `zarn.sweep`. Needs optuna: `pip install 'zarn[search]'`.

        from zarn import Codes, Strategy, optimize

        class Idle(Strategy):
            pass

        if __name__ == "__main__":
            found = optimize(Idle, {"window": range(5, 50, 5)}, maximize="return_pct", n_trials=8, seed=1,
                             begin="2024-01-01", end="2024-01-02", workdir=".demo",
                             symbols=[(Codes.BTC_SWAP, "0.00035", "0.0001", 10)])
            print(found.best_params, found.table.to_pandas())
    """
    optuna = _optuna()
    found = dimensions(space)
    objective = Objective(maximize)
    if not isinstance(n_trials, int) or isinstance(n_trials, bool) or n_trials < 1:
        raise ValueError(f"n_trials must be a positive int, not {n_trials!r}")
    if sampler is not None and seed is not None:
        raise ValueError("seed seeds the default sampler: give the seed to the sampler you pass instead")
    workdir = os.path.abspath(workdir)
    if executor is None and not os.path.isdir(workdir):
        raise NotADirectoryError(f"workdir {workdir!r} is not a directory")
    width = parallel if parallel is not None else usable_cores()
    if not isinstance(width, int) or width < 1:
        raise ValueError(f"parallel must be a positive int, not {parallel!r}")
    backtest_kwargs.setdefault("log_level", QUIET)
    strategy = shipped(strategy, local=executor is None)
    with _quiet(optuna), Progress(n_trials, progress, objective.label, unit="trial", desc="optimize") as bar:
        study = optuna.create_study(
            direction="maximize", sampler=sampler if sampler is not None else optuna.samplers.TPESampler(seed=seed))
        search = _Search(optuna, study, objective, set(found))
        _let_the_sampler_stop(study)
        ready_conversions()
        while search.asked < n_trials and not getattr(study, "_stop_flag", False):
            batch = []
            for _ in range(min(width, n_trials - search.asked)):
                trial = study.ask()
                params = suggested(trial, found)
                if constraint is not None and not constraint(dict(params)):
                    search.refuse(trial, params)
                elif search.runs_again(trial, params):
                    batch.append((trial, params))
                    continue
                bar.advance(False, objective.best)
            if not batch:
                continue
            tasks = [Task(strategy, params, begin, end, symbols, workdir, backtest_kwargs) for _, params in batch]
            runs = outcomes(tasks, executor, timeout=timeout)
            try:
                for index, outcome in runs:
                    search.tell(*batch[index], outcome)
                    bar.advance(outcome.error is not None, objective.best)
            finally:
                runs.close()  # stopped early: the runs not started yet are cancelled
    return search.result()


class _Search:
    """The study, and the rows and scores of the trials told so far. A parameter set is run once: a trial that
    draws it again gets the same answer, at once or when the run of its batch comes in."""

    def __init__(self, optuna: Any, study: Any, objective: Objective, names: set[str]):
        self.optuna, self.study, self.objective, self.names = optuna, study, objective, names
        self.asked = 0
        self.runs = 0
        self.rows: list[tuple[int, dict[str, Any], Outcome, Any, str]] = []
        self.answers: dict[str, tuple[Any, str]] = {}
        self.waiting: dict[str, list[Any]] = {}  # the trials of each parameter set running in this batch

    def refuse(self, trial: Any, params: dict[str, Any]) -> None:
        self.asked += 1
        self._tell(trial, None, "pruned")
        self.rows.append((trial.number, params, Outcome(None, REFUSED, None), None, "pruned"))

    def runs_again(self, trial: Any, params: dict[str, Any]) -> bool:
        """Whether the trial's parameters need a run of their own; if not it is answered like the earlier one."""
        self.asked += 1
        key = _key(params)
        if key in self.answers:
            self._tell(trial, *self.answers[key])
            return False
        if key in self.waiting:
            self.waiting[key].append(trial)
            return False
        self.waiting[key] = []
        return True

    def tell(self, trial: Any, params: dict[str, Any], outcome: Outcome) -> None:
        """Tells the trial (and the ones that drew the same parameters) what its run came to."""
        score = None
        if outcome.sheet is not None:
            check_sheet(outcome.sheet, self.names, self.objective)
            score = self.objective.score(outcome.sheet)
        state = "complete" if score is not None else "pruned" if _pruned(outcome.error) else "failed"
        key = _key(params)
        self.answers[key] = (score, state)
        for told in [trial, *self.waiting.pop(key)]:
            self._tell(told, score, state)
        self.runs += 1
        self.rows.append((trial.number, params, outcome, score, state))

    def _tell(self, trial: Any, score: Any, state: str) -> None:
        states = self.optuna.trial.TrialState
        if state == "complete":
            self.study.tell(trial, float(score))
        else:
            self.study.tell(trial, state=states.PRUNED if state == "pruned" else states.FAIL)

    def result(self) -> Optimization:
        rows = sorted(self.rows, key=lambda row: row[0])
        scores = [row[3] for row in rows]
        table = sweep_table([row[1] for row in rows], [row[2] for row in rows],
                            None if self.objective.is_column else scores)
        table = table.add_column(0, "trial", [[row[0] for row in rows]])
        table = table.append_column("state", [[row[4] for row in rows]]).take(ranked(scores))
        best = max((row for row in rows if row[3] is not None), key=lambda row: row[3], default=None)
        return Optimization(table, None if best is None else dict(best[1]), None if best is None else best[3],
                            self.asked, self.runs)


def _let_the_sampler_stop(study: Any) -> None:
    """A sampler that has drawn every point there is (GridSampler, BruteForceSampler) stops the study as a trial
    is told, which optuna allows only inside its own loop: this loop is marked as one, and ends at that stop."""
    local = getattr(study, "_thread_local", None)
    if local is not None:
        local.in_optimize_loop = True


def _key(params: dict[str, Any]) -> str:
    return repr(sorted(params.items()))


def _pruned(error: str | None) -> bool:
    """Whether the run ended with optuna's TrialPruned, raised by the strategy."""
    return error is not None and (error == "TrialPruned" or error.startswith("TrialPruned: "))


@contextlib.contextmanager
def _quiet(optuna: Any) -> Iterator[None]:
    """optuna logs a line per trial told; the progress bar says what matters."""
    verbosity = optuna.logging.get_verbosity()
    optuna.logging.set_verbosity(optuna.logging.WARNING)
    try:
        yield
    finally:
        optuna.logging.set_verbosity(verbosity)


def _optuna() -> Any:
    try:
        import optuna
    except ImportError:
        raise ImportError("zarn.optimize needs optuna: pip install 'zarn[search]'") from None
    return optuna
