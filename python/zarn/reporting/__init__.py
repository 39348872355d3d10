"""Showing a run: the interactive HTML report and the static equity chart."""

from .equity_chart import plot_equity
from .html import report

__all__ = ["plot_equity", "report"]
