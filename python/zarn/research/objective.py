"""What a sweep maximizes: one statistic of the sheet by name, or a function of the whole sheet; the score of
each run, the best so far, and the order of the rows."""

from __future__ import annotations

from collections.abc import Callable, Mapping, Sequence
from typing import Any

Maximize = str | Callable[[Any], Any]


class Objective:
    """Scores statistics sheets by `maximize`. A run with no sheet (it failed), or whose score is None or NaN,
    has no score and sorts last."""

    def __init__(self, maximize: Maximize):
        if not isinstance(maximize, str) and not callable(maximize):
            raise TypeError(f"maximize must be a statistic's name or a function of the statistics sheet, not "
                            f"{type(maximize).__name__}")
        self.maximize = maximize
        self.best: Any = None

    @property
    def label(self) -> str:
        """What the progress bar calls the score."""
        if isinstance(self.maximize, str):
            return self.maximize
        return getattr(self.maximize, "__name__", "objective")

    @property
    def is_column(self) -> bool:
        """Whether the score is a column of the sheet already; a function's score gets a column of its own."""
        return isinstance(self.maximize, str)

    def check(self, sheet: Mapping[str, Any]) -> None:
        """Raises KeyError when the statistic to maximize is not on `sheet`, the first sheet of the sweep."""
        if isinstance(self.maximize, str) and self.maximize not in sheet:
            raise KeyError(f"maximize: the statistics sheet has no {self.maximize!r} (it has "
                           f"{', '.join(map(repr, sheet))})")

    def score(self, sheet: Mapping[str, Any] | None) -> Any:
        """The score of one run's sheet, kept as the best when it beats the best so far."""
        if sheet is None:
            return None
        value = sheet[self.maximize] if isinstance(self.maximize, str) else self.maximize(sheet)
        if _missing(value):
            return None
        if self.best is None or value > self.best:
            self.best = value
        return value


def check_sheet(sheet: Mapping[str, Any], names: set[str], objective: Objective | None) -> None:
    """Raises ValueError when a parameter has a statistic's name, and KeyError when the statistic to maximize is
    missing from `sheet`, the first sheet of a sweep or search."""
    clashes = names.intersection(sheet)
    if clashes:
        raise ValueError(f"the parameter {min(clashes)!r} has the name of a statistic; rename it")
    if objective is not None:
        objective.check(sheet)


def ranked(scores: Sequence[Any]) -> list[int]:
    """Row positions from the highest score to the lowest, ties in their order; rows with no score last."""
    scored = [position for position, score in enumerate(scores) if score is not None]
    unscored = [position for position, score in enumerate(scores) if score is None]
    return sorted(scored, key=lambda position: scores[position], reverse=True) + unscored


def _missing(value: Any) -> bool:
    return value is None or value != value  # NaN, float or Decimal, is the one value unequal to itself
