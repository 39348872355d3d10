"""Command lines: the `zarn` command (`main`, also `python -m zarn`) and the example strategies' runner (`demo`)."""

from .main import cli, main

__all__ = ["cli", "main"]
