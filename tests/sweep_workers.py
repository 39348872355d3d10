"""Strategies and worker functions for the sweep tests, in a module of their own so that worker processes can
import them by name."""

import gc
import os
import signal
import subprocess
import time

import numpy as np
import pyarrow as pa

from footprint import footprint, start_every_pool_thread
from zarn import Strategy
from zarn.research.lanes import Collector, resident_bytes, settle_memory
from zarn.research.worker import run_task


class Fragile(Strategy):
    """Does nothing, unless `params["fate"]` says to raise during start-up, to kill its own process, to hang, to
    start a process of its own and then hang, or to wait two seconds for a process of its own."""

    def __on_init__(self, params):
        super().__on_init__(params)
        fate = params["fate"]
        if fate == "raise":
            raise ValueError(f"refused {params['n']}")
        if fate == "die":
            os.kill(os.getpid(), signal.SIGKILL)
        if fate == "spawn":
            subprocess.Popen(["sleep", "3600"])
        if fate == "nap":
            subprocess.run(["sleep", "2"])
        if fate in ("hang", "spawn"):
            time.sleep(3600)


class KeepsHistory(Strategy):
    """Keeps the history batch it is handed, and so everything the run loaded, for as long as it lives."""

    def __on_history_candle__(self, code, candles):
        self.candles = candles


def footprints(task, runs, every):
    """Runs `task` `runs` times in this process, as a worker runs a sweep's tasks, and gives the resident bytes
    and the number of objects the collector tracks after each `every` runs."""
    seen = []
    start_every_pool_thread()
    gc.get_objects()  # the first list of every object moves the allocator's thresholds for blocks that size
    for run in range(1, runs + 1):
        outcome = run_task(task)
        assert outcome.error is None, outcome.error
        if run % every == 0:
            seen.append(footprint())
    return seen


class Keeping(Strategy):
    """Keeps about 5 MiB on itself: a list of floats, a numpy array, or an Arrow array beside its history batch,
    as `params["kind"]` says."""

    def __on_init__(self, params):
        super().__on_init__(params)
        if params["kind"] == "list":
            self.kept = [float(number) for number in range(220_000)]
        elif params["kind"] == "numpy":
            self.kept = np.ones(700_000)
        else:
            self.kept = pa.array(np.ones(700_000))

    def __on_history_candle__(self, code, candles):
        self.candles = candles


def worker_footprints(task, runs, at):
    """Runs `task` `runs` times in this process as a sweep's worker does (its inherited objects frozen, its own
    collection rule after each run, nothing else), and gives the resident bytes and the number of objects the
    collector tracks after each of the runs `at`, read without collecting."""
    seen = []
    start_every_pool_thread()
    settle_memory()
    collector = Collector()
    for run in range(1, runs + 1):
        outcome = run_task(task)
        assert outcome.error is None, outcome.error
        collector.after_run()
        if run in at:
            seen.append((resident_bytes(), len(gc.get_objects())))
    return seen
