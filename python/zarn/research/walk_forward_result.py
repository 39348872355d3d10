"""What a walk-forward analysis gives back: a row per window, and the out-of-sample record stitched from them."""

from __future__ import annotations

import dataclasses
import html

import pyarrow as pa

from ..results.sheet_mapping import Stats


@dataclasses.dataclass(frozen=True)
class WalkForward:
    """The result of `zarn.walk_forward`.

    - `windows`: one row per window: `window` (its number), `train_begin`, `train_end`, `test_begin`, `test_end`
      (the first and last minute of each span), the parameters chosen on the training span, `train_score` (their
      score there), every statistic of the test run's sheet, and `error` (null, or why the window has no test
      run: no training run finished, or the test run failed).
    - `equity`: the test runs' nav, sample by sample, and `stitched_nav`, their returns compounded one window
      after another from the first window's starting nav.
    - `sheet`: the statistics of the stitched curve, with the number of windows and the test runs' trades and
      fees added up.
    """

    windows: pa.Table
    equity: pa.Table
    sheet: Stats

    def __repr__(self) -> str:
        return (f"WalkForward({self.windows.num_rows} windows, out-of-sample return "
                f"{self.sheet['return_pct']:.4g}%, max drawdown {self.sheet['max_drawdown_pct']:.4g}%)")

    def _repr_html_(self) -> str:
        """The summary line, the windows and the out-of-sample sheet, for a notebook."""
        windows = self.windows.to_pandas().to_html(index=False, classes="zarn-walk-forward")
        return f"<p>{html.escape(repr(self))}</p>{windows}{self.sheet._repr_html_()}"
