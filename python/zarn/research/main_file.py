"""Starting worker processes from a main module that has no file to run again, such as a script read from
standard input (`python - < script.py`), whose `__file__` is "<stdin>"."""

from __future__ import annotations

import contextlib
import multiprocessing.process
import os
import sys
from collections.abc import Iterator


@contextlib.contextmanager
def missing_main_file_hidden() -> Iterator[None]:
    """While worker processes start inside this block, the main module shows no `__file__` if the file it names
    does not exist. A spawned or forkserver worker runs the main module's file again before its first task, and
    with "<stdin>" it would fail with FileNotFoundError; without a file it starts from nothing, which a sweep's
    worker can, since a strategy defined there travels by value."""
    main = sys.modules.get("__main__")
    path = getattr(main, "__file__", None)
    if main is None or not isinstance(path, str) or getattr(main, "__spec__", None) is not None or os.path.isfile(
            os.path.join(getattr(multiprocessing.process, "ORIGINAL_DIR", None) or "", path)):
        yield
        return
    del main.__file__
    try:
        yield
    finally:
        main.__file__ = path
