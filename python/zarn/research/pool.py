"""Where the runs of a sweep go: the default local pool, or any `concurrent.futures.Executor` the caller hands
over. Either way each outcome is collected as its future finishes; the scheduling is the executor's."""

from __future__ import annotations

import concurrent.futures
import multiprocessing
import multiprocessing.forkserver
import os
from collections.abc import Generator, Iterable, Sequence
from concurrent.futures import Executor, Future, ProcessPoolExecutor, ThreadPoolExecutor
from concurrent.futures.process import BrokenProcessPool

from .main_file import missing_main_file_hidden
from .worker import Outcome, Task, describe, run_task

Runs = Generator[tuple[int, Outcome], None, None]

# What the server process the workers are forked from imports first, so that no worker imports it again: the
# script run (where the strategy may be), the engine with the recorder and the statistics (pyarrow, numpy), and
# pandas with pyarrow's bridge to it, which pyarrow loads at a run's first conversion when pandas is installed.
# The server leaves out a module that cannot be imported.
PRELOAD = ["__main__", "zarn.research.worker", "pandas", "pyarrow.pandas_compat"]


def usable_cores() -> int:
    """The number of cores this process may run on: its affinity mask where the system has one."""
    counted = getattr(os, "process_cpu_count", None)
    if counted is not None:
        return int(counted() or 1)
    if hasattr(os, "sched_getaffinity"):
        return len(os.sched_getaffinity(0))
    return os.cpu_count() or 1


def outcomes(tasks: Sequence[Task], executor: Executor | None) -> Runs:
    """(index in `tasks`, outcome) of every task, in the order they finish. A task whose future fails (the
    worker died, the task could not be sent) has that failure as its error. Closing the iterator early cancels
    the tasks that have not started."""
    if executor is None:
        return _local(tasks, min(usable_cores(), len(tasks)), _process_context())
    return _collected(tasks, executor)


def _collected(tasks: Sequence[Task], executor: Executor) -> Runs:
    futures = {executor.submit(run_task, task): index for index, task in enumerate(tasks)}
    try:
        for future in concurrent.futures.as_completed(futures):
            yield futures[future], _outcome(future)
    finally:
        for future in futures:
            future.cancel()


def _local(tasks: Sequence[Task], workers: int, context: multiprocessing.context.BaseContext) -> Runs:
    """Runs the tasks on `workers` processes. Each process is a pool of its own, handed the next task when it
    finishes one: a process that dies (killed, out of memory) breaks only its own pool, so only the run it had
    fails, and a fresh process takes its place. A process runs task after task: a finished backtest frees what
    it held, so its memory stays flat."""
    waiting = iter(enumerate(tasks))
    running: dict[Future[Outcome], tuple[int, ProcessPoolExecutor]] = {}
    lanes: set[ProcessPoolExecutor] = set()

    def feed(lane: ProcessPoolExecutor) -> None:
        for index, task in waiting:
            with missing_main_file_hidden():  # a lane starts its process at its first task
                running[lane.submit(run_task, task)] = (index, lane)
            return

    def open_lane() -> ProcessPoolExecutor:
        lane = ProcessPoolExecutor(1, mp_context=context)
        lanes.add(lane)
        return lane

    finished = False
    try:
        for _ in range(workers):
            feed(open_lane())
        while running:
            done, _ = concurrent.futures.wait(running, return_when=concurrent.futures.FIRST_COMPLETED)
            for future in done:
                index, lane = running.pop(future)
                if isinstance(future.exception(), BrokenProcessPool):
                    lanes.discard(lane)
                    lane.shutdown(wait=False)
                    lane = open_lane()
                feed(lane)
                yield index, _outcome(future)
        finished = True
    finally:
        # Once every run is in, the processes are waited for, all at once; when the caller stops early, the runs
        # not started are dropped and the running ones are not waited for.
        _close(lanes, wait=finished)


def _close(lanes: Iterable[ProcessPoolExecutor], wait: bool) -> None:
    """Shuts the lanes down. Waiting for one lane's process to exit before telling the next to stop would add
    up their exits, so each lane is waited for on a thread of its own."""
    if not wait:
        for lane in lanes:
            lane.shutdown(wait=False, cancel_futures=True)
        return
    with ThreadPoolExecutor() as closing:
        list(closing.map(lambda lane: lane.shutdown(wait=True, cancel_futures=True), lanes))


def _process_context() -> multiprocessing.context.BaseContext:
    """Worker processes forked from a server process that has imported PRELOAD: starting one costs a fork, not an
    interpreter start and the imports, and none inherits the caller's threads (the engine's logger, a progress
    bar). The server starts here, with the first sweep of the process, and serves every later one; it imports
    while the caller goes on, until the first worker is asked for."""
    if "forkserver" not in multiprocessing.get_all_start_methods():
        return multiprocessing.get_context("spawn")
    context = multiprocessing.get_context("forkserver")
    context.set_forkserver_preload(PRELOAD)
    multiprocessing.forkserver.ensure_running()
    return context


def _outcome(future: Future[Outcome]) -> Outcome:
    error = future.exception()
    if error is None:
        return future.result()
    return Outcome(None, describe(error), None)
