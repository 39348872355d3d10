"""Research over many runs: parameter sweeps in parallel worker processes, model-based search and walk-forward
analysis on top of them."""

import importlib

TYPE_CHECKING = False  # typing.TYPE_CHECKING, without importing typing
if TYPE_CHECKING:
    from .model_search import optimize
    from .out_of_sample import walk_forward
    from .parameter_sweep import sweep
    from .search_result import Optimization
    from .walk_forward_result import WalkForward

# Loaded at first use: a sweep's worker process imports the worker's modules of this package, not the sweep,
# the search and the walk-forward above them.
_LAZY = {"sweep": "parameter_sweep", "optimize": "model_search", "Optimization": "search_result",
         "walk_forward": "out_of_sample", "WalkForward": "walk_forward_result"}
# A user who asks for one of these is about to run many backtests in the local pool: its workers' server starts
# now, so that its imports overlap the user's own, those of the sweep included.
_RUN_IN_THE_POOL = {"sweep", "optimize", "walk_forward"}


def __getattr__(name: str) -> object:
    module = _LAZY.get(name)
    if module is None:
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    if name in _RUN_IN_THE_POOL:
        importlib.import_module(f"{__name__}.server").start_server_early()  # before the module's own imports
    return getattr(importlib.import_module(f"{__name__}.{module}"), name)


__all__ = ["sweep", "optimize", "Optimization", "walk_forward", "WalkForward"]
