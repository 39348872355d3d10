"""Strategies and worker functions for the sweep tests, in a module of their own so that worker processes can
import them by name."""

import gc
import json
import os
import signal
import subprocess
import time
import uuid
from decimal import Decimal

import numpy as np
import pyarrow as pa

from footprint import footprint, start_every_pool_thread
from zarn import Codes, Direction, Side, Strategy, Timer
from zarn.data.clock import nanos
from zarn.research.lanes import Collector, resident_bytes, settle_memory
from zarn.research.worker import run_task


class Fragile(Strategy):
    """Does nothing, unless `params["fate"]` says to raise during start-up, to kill its own process, to hang, to
    start a process of its own and then hang, to wait two seconds for a process of its own, to be pruned, to
    tell the server process its own process started for sweeps, or to tell how many threads the server it was
    forked from runs and the thread limit it inherited (either as a ValueError)."""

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
        if fate == "servers":
            import multiprocessing.forkserver

            raise ValueError(f"server {multiprocessing.forkserver._forkserver._forkserver_pid}")
        if fate == "threads":
            threads = len(os.listdir(f"/proc/{os.getppid()}/task"))
            raise ValueError(f"server threads {threads}, OPENBLAS_NUM_THREADS {os.environ.get('OPENBLAS_NUM_THREADS')}")
        if fate == "prune":
            import optuna

            raise optuna.TrialPruned("hopeless")


class PaysFees(Strategy):
    """Buys BTC_SWAP at its first minute and sells it back at its third, a size that grows with the squared
    distance of (a, b) from (7, 3): the fees it pays are a smooth bowl whose lowest point is there."""

    def __on_timer__(self, timer):
        if timer != Timer.Minutely:
            return
        minute = self.__dict__.setdefault("minute", 0) + 1
        self.minute = minute
        if minute not in (1, 3):
            return
        size = Decimal("0.001") * (1 + (self.params["a"] - 7) ** 2 + (self.params["b"] - 3) ** 2)
        price = self.context.symbols[Codes.BTC_SWAP].last_price
        side, limit = (Side.Buy, price * 2) if minute == 1 else (Side.Sell, price / 2)
        self.context.place_order(Codes.BTC_SWAP, Direction.Long, side, size, limit)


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


def worker_footprints(task, runs, at, as_notebook=False):
    """Runs `task` `runs` times in this process as a sweep's worker does (its inherited objects frozen, its own
    collection rule after each run, nothing else), or with `as_notebook` as a notebook re-running a cell does (the
    engine's own rule alone), and gives the resident bytes and the number of objects the collector tracks after
    each of the runs `at`, read without collecting."""
    seen = []
    start_every_pool_thread()
    if not as_notebook:
        settle_memory()
    collector = Collector()
    for run in range(1, runs + 1):
        outcome = run_task(task)
        assert outcome.error is None, outcome.error
        if not as_notebook:
            collector.after_run()
        if run in at:
            seen.append((resident_bytes(), len(gc.get_objects())))
    return seen


class Watches(PaysFees):
    """PaysFees, writing when it stops the last minute it saw, by its clock and by the candles it was handed, to
    a file of its own under `params["log"]`, with the first minute of its clock."""

    def __on_history_candle__(self, code, candles):
        seen = candles.column("time").cast("int64").to_numpy()
        self.data_last = max(getattr(self, "data_last", 0), int(seen.max()))

    def __on_timer__(self, timer):
        clock = nanos(self.context.time)
        self.clock_first = getattr(self, "clock_first", clock)
        self.clock_last = clock
        super().__on_timer__(timer)

    def __on_stop__(self):
        seen = {"first": self.clock_first, "last": self.clock_last, "data_last": self.data_last,
                "params": [self.params["a"], self.params["b"]]}
        with open(os.path.join(self.params["log"], f"{uuid.uuid4().hex}.json"), "w") as file:
            json.dump(seen, file)
