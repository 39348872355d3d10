"""The statistics sheet as a value: a read-only mapping of name to figure, in a fixed order, shown as text, as an
HTML table and as a pandas Series."""

from __future__ import annotations

import html
import math
from collections.abc import Iterator, Mapping
from typing import TYPE_CHECKING, Any

from .sheet_text import shown

if TYPE_CHECKING:
    import pandas  # imported by `to_pandas` itself: a sheet is often made where pandas is never used


class Stats(Mapping[str, Any]):
    """A read-only mapping of statistic name to value, in a fixed order. Percentages are in percent (names end
    in `_pct`), money in USDC; times are `datetime`s at +08:00 and durations `timedelta`s. A figure that cannot
    be computed (a ratio over nothing) is NaN.

    >>> sheet = stats(recorder)  # doctest: +SKIP
    >>> sheet["sharpe"], sheet.to_pandas()["return_pct"]  # doctest: +SKIP
    """

    def __init__(self, values: Mapping[str, Any]):
        self._values = dict(values)

    def __getitem__(self, name: str) -> Any:
        return self._values[name]

    def __iter__(self) -> Iterator[str]:
        return iter(self._values)

    def __len__(self) -> int:
        return len(self._values)

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Stats):
            return NotImplemented
        return _comparable(self._values) == _comparable(other._values)

    __hash__ = None  # type: ignore[assignment]

    def __reduce__(self) -> tuple[type[Stats], tuple[dict[str, Any]]]:
        return Stats, (self._values,)

    def to_dict(self) -> dict[str, Any]:
        """The statistics as a plain dict, in order."""
        return dict(self._values)

    def to_pandas(self) -> pandas.Series:
        """The statistics as a `pandas.Series` labelled by name (object dtype: the values are of several kinds)."""
        import pandas

        return pandas.Series(self._values, dtype=object, name="stats")

    def rows(self) -> list[tuple[str, str]]:
        """Each statistic's name and its value as shown: money to the cent and fees to four places, with
        thousands separators; percentages with a percent sign; times to the minute; durations to the second."""
        return [(name, shown(name, value)) for name, value in self._values.items()]

    def __repr__(self) -> str:
        rows = self.rows()
        width = max((len(name) for name, _ in rows), default=0)
        return "\n".join(f"{name.ljust(width)}  {value}" for name, value in rows)

    def _repr_html_(self) -> str:
        body = "".join(f"<tr><th style=\"text-align:left\">{html.escape(name)}</th>"
                       f"<td style=\"text-align:right\">{html.escape(value)}</td></tr>" for name, value in self.rows())
        return f"<table class=\"zarn-stats\"><tbody>{body}</tbody></table>"


def _comparable(values: Mapping[str, Any]) -> dict[str, Any]:
    """NaN equals NaN here, so a sheet equals its own copy."""
    return {name: "nan" if isinstance(value, float) and math.isnan(value) else value for name, value in values.items()}
