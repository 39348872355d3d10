"""The progress bar of a sweep: runs done out of all, rate, time left, failed runs and the best score so far. It
writes to standard error, apart from the engine's log lines on standard output."""

from __future__ import annotations

from types import TracebackType
from typing import Any


class Progress:
    """A tqdm bar over `total` runs, or nothing at all when `shown` is false (tqdm is then not needed)."""

    def __init__(self, total: int, shown: bool, label: str | None, unit: str = "run", desc: str = "sweep"):
        self.label = label
        self.failed = 0
        self.bar: Any = None
        if shown:
            try:
                from tqdm import tqdm
            except ImportError:
                raise ImportError("the sweep's progress bar needs tqdm: pip install 'zarn[sweep]' (or pass "
                                  "progress=False)") from None
            self.bar = tqdm(total=total, unit=unit, desc=desc, dynamic_ncols=True)

    def advance(self, failed: bool, best: Any) -> None:
        """One more run (or trial) done; `best` is the best score so far (None when there is none)."""
        self.failed += failed
        if self.bar is None:
            return
        notes = {}
        if self.failed:
            notes["failed"] = str(self.failed)
        if self.label is not None and best is not None:
            notes[f"best {self.label}"] = f"{best:.6g}" if isinstance(best, float) else str(best)
        self.bar.set_postfix(notes, refresh=False)
        self.bar.update()

    def __enter__(self) -> Progress:
        return self

    def __exit__(self, kind: type[BaseException] | None, error: BaseException | None,
                 traceback: TracebackType | None) -> None:
        if self.bar is not None:
            self.bar.close()
