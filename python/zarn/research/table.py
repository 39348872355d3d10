"""The result table of a sweep, built in one go from columns: one row per parameter set with its parameters,
its statistics, its score when a function was maximized, its run time and its error."""

from __future__ import annotations

from collections.abc import Mapping, Sequence
from typing import Any

import pyarrow as pa

from .worker import Outcome


def sweep_table(param_sets: Sequence[Mapping[str, Any]], outcomes: Sequence[Outcome],
                scores: Sequence[Any] | None = None) -> pa.Table:
    """The table of `param_sets` and their `outcomes` (row for row), with an `objective` column of `scores`
    when given. A parameter or statistic missing from a row is null; a failed run has null statistics."""
    sheets: list[Mapping[str, Any]] = [outcome.sheet or {} for outcome in outcomes]
    columns = parameter_columns(param_sets)
    if scores is not None:
        columns["objective"] = _column(list(scores))
    for name in _names(sheets):
        columns[name] = _column([sheet.get(name) for sheet in sheets])
    columns["run_seconds"] = pa.array([outcome.seconds for outcome in outcomes], pa.float64())
    columns["error"] = pa.array([outcome.error for outcome in outcomes], pa.string())
    return pa.table(columns)


def parameter_columns(param_sets: Sequence[Mapping[str, Any]]) -> dict[str, pa.Array]:
    """The parameter columns of the result table: one per parameter name, in the order the names first appear."""
    return {name: _column([params.get(name) for params in param_sets]) for name in _names(param_sets)}


def ready_conversions() -> None:
    """Has pyarrow load now what its first conversion loads: pandas, when it is installed, which can take half a
    second. A sweep calls this while its first runs start, so that building the table does not wait for it."""
    pa.array([0])


def _names(rows: Sequence[Mapping[str, Any]]) -> list[str]:
    """Every key of `rows`, in the order they first appear."""
    return list(dict.fromkeys(name for row in rows for name in row))


def _column(values: list[Any]) -> pa.Array:
    """The values as Arrow infers them (numbers, text, Decimal, times, durations, lists, dicts); values it cannot
    hold, such as enumeration members, become their text."""
    try:
        return pa.array(values)
    except (pa.ArrowInvalid, pa.ArrowTypeError, pa.ArrowNotImplementedError):
        return pa.array([None if value is None else str(value) for value in values], pa.string())
