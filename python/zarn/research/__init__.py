"""Research over many runs: parameter sweeps in parallel worker processes, model-based search and walk-forward
analysis on top of them."""

from .model_search import optimize
from .parameter_sweep import sweep
from .search_result import Optimization

__all__ = ["sweep", "optimize", "Optimization"]
