"""The server process the default pool's workers are forked from, started once per process: this module imports
nothing heavy, so that the server can start before the sweep's own imports and overlap them."""

from __future__ import annotations

import multiprocessing
import multiprocessing.context
import multiprocessing.forkserver
import sys

# How the worker processes are started: forked from a server process, or spawned where there is none.
Starter = multiprocessing.context.ForkServerContext | multiprocessing.context.SpawnContext

# What the server process the workers are forked from imports first, so that no worker imports it again: the
# script run (where the strategy may be), the engine with the recorder and the statistics (pyarrow, numpy), and
# pandas with pyarrow's bridge to it, which pyarrow loads at a run's first conversion when pandas is installed.
# The server leaves out a module that cannot be imported.
PRELOAD = ["__main__", "zarn.research.lanes", "pandas", "pyarrow.pandas_compat"]


def process_context() -> Starter:
    """Worker processes forked from a server process that has imported PRELOAD: starting one costs a fork, not an
    interpreter start and the imports, and none inherits the caller's threads (the engine's logger, a progress
    bar). The server starts once per process, at the first sweep or before (`start_server_early`), and serves
    every sweep of the process."""
    if "forkserver" not in multiprocessing.get_all_start_methods():
        return multiprocessing.get_context("spawn")
    context = multiprocessing.get_context("forkserver")
    context.set_forkserver_preload(PRELOAD)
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
