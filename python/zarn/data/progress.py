"""The progress bar of a running backtest: minutes done out of the run's, the rate and the time left, on
standard error (in a notebook, its widget). It reads the run's clock from a thread of its own a few times a
second, so the run itself does no extra work per minute."""

from __future__ import annotations

import datetime
import threading
from types import TracebackType
from typing import Any

from ..__core import Backtest, Context

# A run shorter than this many seconds shows no bar; the bar is redrawn this many times a second at most.
DELAY = 2.0
UPDATES_PER_SECOND = 4
_MINUTE = datetime.timedelta(minutes=1)


class RunProgress:
    """A context manager that shows the progress of `backtest` while its block runs `backtest.launche()`, read
    from the clock of its context; it shows nothing when `shown` is false, and needs no tqdm then.

    >>> from zarn import Backtest, Codes, Strategy
    >>> backtest = Backtest(Strategy, None, "2024-01-01", "2024-01-02", [(Codes.PURR, 0, 0, 1)])
    >>> with RunProgress(backtest, shown=True):
    ...     backtest.launche()  # doctest: +SKIP
    """

    def __init__(self, backtest: Backtest, shown: bool = True):
        self._begin = backtest.begin
        self._minutes = (backtest.end - backtest.begin) // _MINUTE + 1
        self._context: Context | None = backtest.context if shown else None
        self._stop = threading.Event()
        self._thread: threading.Thread | None = None
        self._bar: Any = None

    def __enter__(self) -> RunProgress:
        if self._context is not None:
            from tqdm.auto import tqdm

            self._bar = tqdm(total=self._minutes, unit="min", desc="backtest", delay=DELAY, dynamic_ncols=True,
                             mininterval=1 / UPDATES_PER_SECOND)
            self._thread = threading.Thread(target=self._follow, name="zarn progress", daemon=True)
            self._thread.start()
        return self

    def __exit__(self, kind: type[BaseException] | None, error: BaseException | None,
                 traceback: TracebackType | None) -> None:
        if self._thread is None:
            return
        self._stop.set()
        self._thread.join()
        if kind is None:
            self._show(self._minutes)
        self._bar.close()

    def _follow(self) -> None:
        while not self._stop.wait(1 / UPDATES_PER_SECOND):
            self._show(self._done())

    def _done(self) -> int:
        assert self._context is not None
        return max(0, min(self._minutes, (self._context.time - self._begin) // _MINUTE + 1))

    def _show(self, done: int) -> None:
        self._bar.update(done - self._bar.n)
