"""One backtest of a sweep, as a worker process runs it: from the working directory of the candle files, with a
recorder attached, giving back the statistics sheet (`zarn.stats`) or the error that ended the run, and how long
it took."""

from __future__ import annotations

import dataclasses
import os
import time
from collections.abc import Callable
from typing import Any

from ..__core import Backtest
from ..results.recorder import Recorder
from ..results.sheet import stats
from ..results.sheet_mapping import Stats


@dataclasses.dataclass(frozen=True)
class Task:
    """What a worker needs for one run: only names, parameters and the path of the candle files travel."""

    strategy: Callable[[], Any]
    params: dict[str, Any]
    begin: Any
    end: Any
    symbols: Any
    workdir: str
    backtest_kwargs: dict[str, Any]


@dataclasses.dataclass(frozen=True)
class Outcome:
    """What came of one run: its statistics sheet, or the error (type and text) that ended it; `seconds` is the
    time the backtest took in the worker, None when the worker died before it could say."""

    sheet: Stats | None
    error: str | None
    seconds: float | None


def run_task(task: Task) -> Outcome:
    """Runs the backtest of `task` from its working directory, which it restores afterwards (a worker of a shared
    cluster may have others to run). An exception ends only this run: it comes back as the outcome's error."""
    started = time.perf_counter()
    previous = os.getcwd()
    try:
        os.chdir(task.workdir)
        recorder = Recorder()
        # A worker runs the same files and window again and again: each window is read once, not per run.
        Backtest(recorder.attach(task.strategy), task.params, task.begin, task.end, task.symbols,
                 **{"reuse_candles": True, **task.backtest_kwargs}).launche()
        seconds = time.perf_counter() - started
        return Outcome(stats(recorder), None, seconds)
    except Exception as error:
        return Outcome(None, describe(error), time.perf_counter() - started)
    finally:
        os.chdir(previous)


def describe(error: BaseException) -> str:
    """The error column's text: the exception's type, and its message when it has one."""
    text = str(error)
    return f"{type(error).__name__}: {text}" if text else type(error).__name__
