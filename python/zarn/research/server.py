"""The server process the default pool's workers are forked from, started once per process: this module imports
nothing heavy, so that the server can start before the sweep's own imports and overlap them."""

from __future__ import annotations

import contextlib
import multiprocessing
import multiprocessing.context
import multiprocessing.forkserver
import os
import sys
from collections.abc import Iterator, Mapping

# How the worker processes are started: forked from a server process, or spawned where there is none.
Starter = multiprocessing.context.ForkServerContext | multiprocessing.context.SpawnContext

# What the server process the workers are forked from imports first, so that no worker imports it again: the
# script run (where the strategy may be), the engine with the recorder and the statistics (pyarrow, numpy), the
# strategy helpers a strategy's first indicator loads, and pandas with pyarrow's bridge to it, which pyarrow
# loads at a run's first conversion when pandas is installed.
# The server leaves out a module that cannot be imported.
PRELOAD = ["__main__", "zarn.research.lanes", "zarn.strategy.kit", "pandas", "pyarrow.pandas_compat"]

# The server's environment where the caller's does not say otherwise: the numerical libraries' thread pools
# (OpenBLAS, OpenMP, MKL) held to one thread, and pyarrow's allocator without its background thread, so that
# the server runs no thread but its own. A fork copies the calling thread alone: a lock that another thread
# held at that moment (an allocator's, a thread pool's queue) would stay held for ever in the worker, which
# would hang at its first use. One thread each also suits the workers, one per core, whose matrix work spread
# over every core would only compete with the other workers.
SINGLE_THREADED = {"OPENBLAS_NUM_THREADS": "1", "OMP_NUM_THREADS": "1", "MKL_NUM_THREADS": "1",
                   "JE_ARROW_MALLOC_CONF": "background_thread:false"}


def process_context() -> Starter:
    """Worker processes forked from a server process that has imported PRELOAD: starting one costs a fork, not an
    interpreter start and the imports, and none inherits the caller's threads (the engine's logger, a progress
    bar). The server starts once per process, at the first sweep or before (`start_server_early`), and serves
    every sweep of the process."""
    if "forkserver" not in multiprocessing.get_all_start_methods():
        return multiprocessing.get_context("spawn")
    context = multiprocessing.get_context("forkserver")
    context.set_forkserver_preload(PRELOAD)
    with _environment(SINGLE_THREADED):
        multiprocessing.forkserver.ensure_running()
    return context


def start_server_early() -> None:
    """Starts the workers' server process now, in the process a user runs: its imports, half a second, then
    overlap the caller's own imports and set-up instead of delaying the first sweep. Not in a worker or a server
    of a pool, nor while one of them imports the caller's script, where it would start a server per process."""
    if multiprocessing.parent_process() is not None or getattr(multiprocessing.current_process(), "_inheriting",
                                                               False):
        return
    if getattr(sys.modules.get("__main__"), "main", None) is multiprocessing.forkserver.main:
        return  # the server process itself, importing PRELOAD
    process_context()


@contextlib.contextmanager
def _environment(defaults: Mapping[str, str]) -> Iterator[None]:
    """This process's environment, which a process started inside the block inherits, with `defaults` for the
    variables it lacks; as before afterwards."""
    added = [name for name in defaults if name not in os.environ]
    os.environ.update({name: defaults[name] for name in added})
    try:
        yield
    finally:
        for name in added:
            del os.environ[name]
