"""Research over many runs: parameter sweeps in parallel worker processes."""

from .parameter_sweep import sweep

__all__ = ["sweep"]
