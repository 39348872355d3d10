"""The caller's main module as the local pool's workers see it: a spawned or forkserver worker runs it again
before its first task, by name or from its file, unless it has neither, as in a notebook or a session. A script
read from standard input (`python - < script.py`) has a `__file__` of "<stdin>", which no worker could run."""

from __future__ import annotations

import contextlib
import multiprocessing.process
import os
import sys
from collections.abc import Iterator


def main_runs_again() -> bool:
    """Whether the workers can run the main module again: it was run by name (`python -m`) or from a file that
    exists."""
    main = sys.modules.get("__main__")
    if getattr(main, "__spec__", None) is not None:
        return True
    path = getattr(main, "__file__", None)
    return isinstance(path, str) and os.path.isfile(
        os.path.join(getattr(multiprocessing.process, "ORIGINAL_DIR", None) or "", path))


@contextlib.contextmanager
def missing_main_file_hidden() -> Iterator[None]:
    """While worker processes start inside this block, the main module shows no `__file__` if the file it names
    does not exist: with "<stdin>" a worker would fail with FileNotFoundError before its first task; without a
    file it starts from nothing, which a sweep's worker can, since a strategy defined there travels by value."""
    main = sys.modules.get("__main__")
    path = getattr(main, "__file__", None)
    if main is None or path is None or main_runs_again():
        yield
        return
    del main.__file__
    try:
        yield
    finally:
        main.__file__ = path
