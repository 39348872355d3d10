"""The order in which a sweep starts its runs: the grid's, or the costliest first when the caller can tell the
costs, so that the longest runs do not start last and leave the other workers idle at the end."""

from __future__ import annotations

from collections.abc import Callable, Mapping, Sequence
from typing import Any, TypeAlias

import pyarrow as pa

from .table import parameter_columns

# What may tell a sweep the runs' costs: a function of a parameter set, or an earlier sweep's result table.
Cost: TypeAlias = Callable[[dict[str, Any]], float] | pa.Table


def start_order(param_sets: Sequence[Mapping[str, Any]], cost: Cost | None) -> list[int]:
    """Indices of `param_sets` in the order their runs are to start: from the highest cost down, ties and sets
    of unknown cost in the grid's order, the unknown first (they may be the long ones); the grid's order
    without `cost`."""
    if cost is None:
        return list(range(len(param_sets)))
    if isinstance(cost, pa.Table):
        estimates = _earlier_run_seconds(param_sets, cost)
    elif callable(cost):
        estimates = [cost(dict(params)) for params in param_sets]
    else:
        raise TypeError(f"cost must be a function of the parameters or an earlier sweep's table, not "
                        f"{type(cost).__name__}")
    return sorted(range(len(param_sets)), key=lambda index: (estimates[index] is not None,
                                                             -(estimates[index] or 0.0)))


def _earlier_run_seconds(param_sets: Sequence[Mapping[str, Any]], earlier: pa.Table) -> list[float | None]:
    """Each set's `run_seconds` in an earlier sweep's table, matched on the parameter columns as the table holds
    them (None where the table has no such row, or the run failed there)."""
    columns = parameter_columns(param_sets)
    missing = [name for name in [*columns, "run_seconds"] if name not in earlier.column_names]
    if missing:
        raise ValueError(f"cost: the earlier sweep's table has no column {missing[0]!r}")
    seconds = dict(zip(zip(*(earlier.column(name).to_pylist() for name in columns)),
                       earlier.column("run_seconds").to_pylist()))
    return [seconds.get(key) for key in zip(*(column.to_pylist() for column in columns.values()))]
