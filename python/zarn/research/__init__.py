"""Research over many runs: parameter sweeps in parallel worker processes, model-based search and walk-forward
analysis on top of them."""

from .model_search import optimize
from .out_of_sample import walk_forward
from .parameter_sweep import sweep
from .search_result import Optimization
from .walk_forward_result import WalkForward

__all__ = ["sweep", "optimize", "Optimization", "walk_forward", "WalkForward"]
