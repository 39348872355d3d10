"""What a model-based search gives back: the table of its runs and the best parameters it found."""

from __future__ import annotations

import dataclasses
import html
from typing import Any

import pyarrow as pa


@dataclasses.dataclass(frozen=True)
class Optimization:
    """The result of `zarn.optimize`.

    - `table`: one row per trial that was run or pruned, like a sweep's table with a `trial` column first (the
      trial's number) and a `state` column last ("complete", "pruned" or "failed"), sorted from the best score
      down. A trial that drew parameters already run is answered from that run and has no row of its own.
    - `best_params`: the parameters of the best run (None when no run finished with a score); `best_value` its
      score.
    - `trials`: the trials asked of the sampler; `runs`: the backtests run for them.
    """

    table: pa.Table
    best_params: dict[str, Any] | None
    best_value: Any
    trials: int
    runs: int

    def __repr__(self) -> str:
        return (f"Optimization({self.runs} runs for {self.trials} trials, best value {self.best_value!r} at "
                f"{self.best_params!r})")

    def _repr_html_(self) -> str:
        """The summary line and the ten best rows, for a notebook."""
        rows = self.table.slice(0, 10).to_pandas().to_html(index=False, classes="zarn-optimization")
        return f"<p>{html.escape(repr(self))}</p>{rows}"
