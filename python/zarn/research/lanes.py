"""The default pool's worker processes. Each runs the tasks its own pipe hands it, one at a time, in a process
group of its own, so that stopping a worker stops whatever its run started too."""

from __future__ import annotations

import collections
import ctypes
import gc
import multiprocessing.connection
import multiprocessing.reduction
import os
import select
import signal
import sys
import threading
import time

from .main_file import missing_main_file_hidden
from .server import Starter
from .worker import Outcome, Task, describe, run_task


class Lane:
    """One worker process and the parent's end of its pipe, with the tasks handed to it and not answered yet
    (their indices in the sweep and the tasks, the first the one it runs, the next waiting in its pipe), and
    when it began the one it runs."""

    def __init__(self, context: Starter):
        parent_end, child_end = context.Pipe()
        process = context.Process(target=_serve, args=(child_end,), name="zarn-sweep-worker", daemon=True)
        with missing_main_file_hidden():
            process.start()
        child_end.close()  # the worker's end lives only in the worker: its exit shows here as the pipe's end
        self.process = process
        self.pid: int = process.pid  # type: ignore[assignment]  # known once started
        self.connection: multiprocessing.connection.Connection = parent_end
        self.handed: collections.deque[tuple[int, Task]] = collections.deque()
        self.started = 0.0

    def hand(self, index: int, task: Task, message: memoryview) -> None:
        """Sends the task, pickled as `message`, to the worker, which runs it once it has run those before it."""
        try:
            self.connection.send_bytes(message)
        except OSError:
            pass  # the worker has died: its exit, at its sentinel, fails the task
        if not self.handed:
            self.started = time.monotonic()
        self.handed.append((index, task))

    def take(self) -> tuple[int, Outcome] | None:
        """The index and outcome of the task the worker ran, or None when it died during it. The next task it
        holds starts now."""
        try:
            outcome: Outcome = self.connection.recv()
        except (EOFError, OSError):
            return None
        index, _ = self.handed.popleft()
        self.started = time.monotonic()
        return index, outcome

    def waited_on(self) -> list[multiprocessing.connection.Connection | int]:
        """What `multiprocessing.connection.wait` wakes on for this lane: a result in its pipe, or its exit."""
        return [self.connection, self.process.sentinel]

    def finish(self) -> None:
        """Asks the worker to exit once it has no task; it does at once."""
        try:
            self.connection.send(None)
        except OSError:
            pass  # it has already gone

    def kill(self) -> None:
        """Kills the worker and every process its run started (its process group), without waiting."""
        try:
            os.killpg(self.pid, signal.SIGKILL)
        except OSError:
            # The worker had not made its group yet (or is gone): the worker alone.
            self.process.kill()

    def reap(self, deadline: float) -> None:
        """Waits for the worker's exit, then lets go of its pipe. One still there at `deadline` (a
        `time.monotonic()` time) is killed, and then waited for until it has gone: a killed process always exits,
        though on a loaded machine that may take more than a moment, and a sweep must not end before its workers."""
        self.process.join(max(0.0, deadline - time.monotonic()))
        if self.process.is_alive():
            self.kill()
            self.process.join()
        self.connection.close()


def _serve(connection: multiprocessing.connection.Connection) -> None:
    """A worker's life: tasks from `connection` until it says None or closes, each outcome sent back."""
    os.setpgid(0, 0)
    _end_with_the_sweep(connection)
    settle_memory()
    collector = Collector()
    while True:
        try:
            task = connection.recv()
        except EOFError:
            return  # the sweep's process has gone
        if task is None:
            return
        outcome = run_task(task)
        collector.after_run()
        try:
            message = multiprocessing.reduction.ForkingPickler.dumps(outcome)
        except Exception as error:  # a statistic that cannot be pickled ends only this run
            message = multiprocessing.reduction.ForkingPickler.dumps(Outcome(None, describe(error), outcome.seconds))
        connection.send_bytes(message)


def _end_with_the_sweep(connection: multiprocessing.connection.Connection) -> None:
    """Kills the worker's process group, its run and whatever the run started, the moment the sweep's end of the
    pipe closes with the worker still there: the sweep's process was killed (SIGKILL, out of memory) before it
    could stop the worker itself. A thread waits for the hang-up alone, so that tasks arriving stay the main
    thread's to read."""
    if not hasattr(select, "poll"):
        return
    watch = select.poll()
    watch.register(connection.fileno(), 0)  # hang-up and error are always reported; nothing else is asked for

    def wait() -> None:
        while not watch.poll():
            pass
        os.killpg(0, signal.SIGKILL)

    threading.Thread(target=wait, name="zarn-sweep-watch", daemon=True).start()


def settle_memory() -> None:
    """Readies a worker's memory for run after run. What it inherited from the server it was forked from (the
    imports) is never garbage: kept out of the collector's passes, a collection costs what the runs left, and
    the inherited pages stay shared. And the C library's allocator is kept from raising its threshold for
    giving large blocks (a numpy array, a long list's items) their own pages: once one such block is freed, it
    would serve the next from its heap, where a run's large blocks scatter among small ones and the heap only
    grows."""
    gc.freeze()
    if sys.platform.startswith("linux"):
        try:
            libc = ctypes.CDLL(None)
            libc.mallopt(_M_MMAP_THRESHOLD, _LARGE_BLOCK)
        except (OSError, AttributeError):
            pass  # not glibc


# glibc's mallopt parameter, and its default threshold, which setting it keeps fixed.
_M_MMAP_THRESHOLD = -3
_LARGE_BLOCK = 128 << 10


class Collector:
    """Frees finished runs between two runs of a worker: a backtest nothing refers to any more is a cycle through
    its strategy, which only a full collection frees, and the collector's own schedule counts objects, not what
    they hold (a list of a million floats, a numpy array, a history batch). So once the worker's resident memory
    has grown by a mebibyte since the last collection, it collects. With the inherited objects frozen that costs
    a fraction of a millisecond, and collecting run by run keeps the allocators' pages reused rather than
    scattered."""

    GROWTH = 1 << 20

    def __init__(self) -> None:
        self.resident = resident_bytes()

    def after_run(self) -> None:
        if resident_bytes() - self.resident >= self.GROWTH:
            gc.collect()
            self.resident = resident_bytes()


def resident_bytes() -> int:
    """This process's resident bytes, 0 where /proc does not tell them (the engine's own rule then serves)."""
    try:
        with open("/proc/self/statm", "rb") as statm:
            return int(statm.read().split()[1]) * _PAGE
    except OSError:
        return 0


_PAGE = os.sysconf("SC_PAGE_SIZE") if hasattr(os, "sysconf") else 4096
