"""The space a model-based search draws parameters from: per name, a `range` of integers, a `(low, high)` pair of
numbers (integers or floats, both ends included) or a list of choices. Everything is checked before any trial."""

from __future__ import annotations

import dataclasses
from collections.abc import Mapping, Sequence
from typing import Any

from .grid import parameter_name

# Columns of a search's table beside the sweep's; a parameter may not take their names either.
SEARCH_COLUMNS = ("trial", "state")

Space = Mapping[str, range | tuple[Any, Any] | Sequence[Any]]


@dataclasses.dataclass(frozen=True)
class _Integers:
    low: int
    high: int
    step: int

    def suggest(self, trial: Any, name: str) -> int:
        value: int = trial.suggest_int(name, self.low, self.high, step=self.step)
        return value


@dataclasses.dataclass(frozen=True)
class _Floats:
    low: float
    high: float

    def suggest(self, trial: Any, name: str) -> float:
        value: float = trial.suggest_float(name, self.low, self.high)
        return value


@dataclasses.dataclass(frozen=True)
class _Choices:
    values: tuple[Any, ...]

    def suggest(self, trial: Any, name: str) -> Any:
        # The sampler picks a position, so that a choice may be any value (a `Codes` member, a tuple).
        return self.values[trial.suggest_categorical(name, list(range(len(self.values))))]


Dimension = _Integers | _Floats | _Choices


def dimensions(space: object) -> dict[str, Dimension]:
    """The checked dimensions of `space`, by parameter name. Raises TypeError or ValueError naming the parameter
    whose values cannot be searched."""
    if not isinstance(space, Mapping):
        raise TypeError("space must be a mapping of parameter names to ranges, (low, high) pairs or lists of "
                        f"choices, not {type(space).__name__}")
    if not space:
        raise ValueError("the space has no parameters")
    found = {}
    for name, values in space.items():
        name = parameter_name(name)
        if name in SEARCH_COLUMNS:
            raise ValueError(f"the parameter name {name!r} is taken by a column of the result table; rename it")
        found[name] = _dimension(name, values)
    return found


def suggested(trial: Any, found: Mapping[str, Dimension]) -> dict[str, Any]:
    """The parameters the trial's sampler draws from the dimensions."""
    return {name: dimension.suggest(trial, name) for name, dimension in found.items()}


def _dimension(name: str, values: object) -> Dimension:
    if isinstance(values, range):
        if not values:
            raise ValueError(f"space[{name!r}] has no values")
        if values.step < 0:
            values = values[::-1]
        return _Integers(values[0], values[-1], values.step)
    if isinstance(values, tuple):
        if len(values) != 2 or not all(_is_number(end) for end in values):
            raise TypeError(f"space[{name!r}]: a tuple must be a (low, high) pair of numbers, not {values!r}")
        low, high = values
        if not low < high:
            raise ValueError(f"space[{name!r}]: low {low!r} must be below high {high!r}")
        if isinstance(low, int) and isinstance(high, int):
            return _Integers(low, high, 1)
        return _Floats(float(low), float(high))
    if isinstance(values, Sequence) and not isinstance(values, (str, bytes)):
        if not values:
            raise ValueError(f"space[{name!r}] has no values")
        return _Choices(tuple(values))
    raise TypeError(f"space[{name!r}] must be a range, a (low, high) pair or a list of choices, not "
                    f"{type(values).__name__}")


def _is_number(value: object) -> bool:
    return isinstance(value, (int, float)) and not isinstance(value, bool)
