"""Where the runs of a sweep go: the default local pool of worker processes, or any `concurrent.futures.Executor`
the caller hands over. Either way each outcome is collected as its run finishes."""

from __future__ import annotations

import collections
import concurrent.futures
import multiprocessing
import multiprocessing.connection
import multiprocessing.reduction
import os
import time
from collections.abc import Generator, Sequence
from concurrent.futures import Executor, Future

from .lanes import Lane
from .server import Starter, process_context
from .worker import Outcome, Task, describe, run_task

Runs = Generator[tuple[int, Outcome], None, None]

# The error of a run whose worker process died during it, in the words concurrent.futures uses for it.
DIED = ("BrokenProcessPool: A process in the process pool was terminated abruptly while the future was running or "
        "pending.")


def usable_cores() -> int:
    """The number of cores this process may run on: its affinity mask where the system has one."""
    counted = getattr(os, "process_cpu_count", None)
    if counted is not None:
        return int(counted() or 1)
    if hasattr(os, "sched_getaffinity"):
        return len(os.sched_getaffinity(0))
    return os.cpu_count() or 1


def outcomes(tasks: Sequence[Task], executor: Executor | None, *, timeout: float | None = None) -> Runs:
    """(index in `tasks`, outcome) of every task, in the order they finish, the tasks handed out in their order.
    A task whose run fails (its worker died, it outlasted `timeout` seconds in the local pool, it could not be
    sent) has that failure as its error. Closing the iterator early, or an exception while it runs, cancels the
    tasks that have not started; the local pool's workers are then killed."""
    if executor is None:
        return _local(tasks, min(usable_cores(), len(tasks)), process_context(), timeout)
    return _collected(tasks, executor)


def _collected(tasks: Sequence[Task], executor: Executor) -> Runs:
    futures = {executor.submit(run_task, task): index for index, task in enumerate(tasks)}
    try:
        for future in concurrent.futures.as_completed(futures):
            yield futures[future], _outcome(future)
    finally:
        for future in futures:
            future.cancel()


# How many tasks a worker holds while its runs are short and enough tasks are left: the one it runs and the
# next, already in its pipe, so that it starts the next the moment it finishes one rather than waiting for this
# process to read the outcome and answer, a round trip that costs a short run a few hundredths of its time. A
# worker whose last run took SHORT seconds or more holds one: the round trip costs that run next to nothing,
# and a task held behind a long run could start later than on a worker that frees first. Near the end each
# holds one, so that the last tasks go to whichever worker is free first.
AHEAD = 2
SHORT = 0.1
# The largest task sent ahead. It lies in the pipe until the worker has finished its run: a larger one could
# fill the pipe's buffer (64 KiB on Linux) and hold this process, and every other worker's outcome, until then.
AHEAD_BYTES = 16 << 10


def _local(tasks: Sequence[Task], workers: int, context: Starter, timeout: float | None) -> Runs:
    """Runs the tasks on `workers` processes, each handed its next task before it finishes a short run, or as it
    finishes a long one. A process that
    dies (killed, out of memory) fails only the run it had, and one whose run outlasts `timeout` seconds is
    killed with that run failed; a fresh process takes either's place, and the tasks it held and had not begun
    go to the next free worker. However the sweep ends (every run in, the caller stopping early, an exception
    such as KeyboardInterrupt), no worker outlives it: the running ones and whatever they started are killed
    at once, the idle ones exit when told."""
    waiting = collections.deque(enumerate(tasks))
    lanes: list[Lane] = []
    unsent: list[tuple[int, Outcome]] = []

    def feed(lane: Lane, most: int = 1) -> None:
        """Hands the lane tasks until it holds `most`, or one once fewer tasks wait than there are workers; a
        task that cannot be pickled (a parameter that is a lambda, say) fails without taking a place."""
        while waiting and len(lane.handed) < (most if len(waiting) >= len(lanes) else 1):
            index, task = waiting.popleft()
            try:
                message = multiprocessing.reduction.ForkingPickler.dumps(task)
            except Exception as error:
                unsent.append((index, Outcome(None, describe(error), None)))
                continue
            if lane.handed and len(message) > AHEAD_BYTES:
                waiting.appendleft((index, task))
                return
            lane.hand(index, task, message)

    def drained() -> list[tuple[int, Outcome]]:
        taken = unsent[:]
        unsent.clear()
        return taken

    finished = False
    try:
        for _ in range(workers):
            lanes.append(Lane(context))
            feed(lanes[-1])
        yield from drained()
        while busy := [lane for lane in lanes if lane.handed]:
            ready = set(multiprocessing.connection.wait([handle for lane in busy for handle in lane.waited_on()],
                                                        _time_left(busy, timeout)))
            for lane in busy:
                if lane.connection in ready or lane.process.sentinel in ready:
                    taken = lane.take()
                    if taken is not None:
                        seconds = taken[1].seconds
                        feed(lane, AHEAD if seconds is not None and seconds < SHORT else 1)
                        yield taken
                        yield from drained()
                        continue
                    error = DIED
                elif timeout is not None and time.monotonic() - lane.started >= timeout:
                    error = f"TimeoutError: the run took longer than {timeout:g} s"
                else:
                    continue
                # It died or was too slow: a fresh process takes its place and the tasks it had not begun.
                index, _ = lane.handed.popleft()
                waiting.extendleft(reversed(lane.handed))
                lanes.remove(lane)
                lane.kill()
                lane.reap(time.monotonic() + 1.0)
                lane = Lane(context)
                lanes.append(lane)
                feed(lane)
                yield index, Outcome(None, error, None)
                yield from drained()
        finished = True
    finally:
        _close(lanes, finished)


def _time_left(busy: Sequence[Lane], timeout: float | None) -> float | None:
    """Seconds until the first of the busy lanes' runs outlasts `timeout`; None (no limit) without one."""
    if timeout is None:
        return None
    return max(0.0, min(lane.started for lane in busy) + timeout - time.monotonic())


def _close(lanes: Sequence[Lane], finished: bool) -> None:
    """Ends every worker: a running one is killed, an idle one told to exit, then each is waited for, all within
    a second."""
    for lane in lanes:
        if lane.handed or not finished:
            lane.kill()
        else:
            lane.finish()
    deadline = time.monotonic() + 1.0
    for lane in lanes:
        lane.reap(deadline)


def _outcome(future: Future[Outcome]) -> Outcome:
    error = future.exception()
    if error is None:
        return future.result()
    return Outcome(None, describe(error), None)
