"""The parameter sets of a sweep: the product of a grid of values, or the caller's own list, less those a
constraint refuses. Everything is checked before any backtest runs."""

from __future__ import annotations

import itertools
from collections.abc import Callable, Iterable, Mapping
from typing import Any

# Columns of the result table that are not parameters; a parameter may not take their names.
RESULT_COLUMNS = ("objective", "run_seconds", "error")

Grid = Mapping[str, Iterable[Any]] | Iterable[Mapping[str, Any]]


def parameter_sets(grid: Grid, constraint: Callable[[dict[str, Any]], object] | None) -> list[dict[str, Any]]:
    """The parameter dicts to run, in the order of the grid: for a mapping of names to lists of values, every
    combination, the last name varying fastest; for an iterable of mappings, each one as a dict. Those for which
    `constraint(params)` is false are left out. Raises TypeError or ValueError when there is nothing to run or a
    name or value cannot be used."""
    if isinstance(grid, Mapping):
        sets = _product(grid)
    elif isinstance(grid, Iterable) and not isinstance(grid, (str, bytes)):
        sets = [_parameters(item, position) for position, item in enumerate(grid)]
    else:
        raise TypeError("grid must be a mapping of parameter names to lists of values, or an iterable of "
                        f"parameter dicts, not {type(grid).__name__}")
    if not sets:
        raise ValueError("the grid has no parameter sets")
    if constraint is None:
        return sets
    kept = [params for params in sets if constraint(dict(params))]
    if not kept:
        raise ValueError(f"the constraint refused every one of the {len(sets)} parameter sets")
    return kept


def _product(grid: Mapping[Any, Any]) -> list[dict[str, Any]]:
    names = [parameter_name(name) for name in grid]
    values = []
    for name in names:
        choices = grid[name]
        if isinstance(choices, (str, bytes)) or not isinstance(choices, Iterable):
            raise TypeError(f"grid[{name!r}] must be a list of values, not {type(choices).__name__}")
        values.append(list(choices))
    return [dict(zip(names, combination)) for combination in itertools.product(*values)]


def _parameters(item: object, position: int) -> dict[str, Any]:
    if not isinstance(item, Mapping):
        raise TypeError(f"grid item {position} must be a dict of parameters, not {type(item).__name__}")
    return {parameter_name(name): value for name, value in item.items()}


def parameter_name(name: object) -> str:
    """`name` as a parameter's name: a str that no column of the result table has."""
    if not isinstance(name, str):
        raise TypeError(f"parameter names must be str, not {type(name).__name__} ({name!r})")
    if name in RESULT_COLUMNS:
        raise ValueError(f"the parameter name {name!r} is taken by a column of the result table; rename it")
    return name
