"""How a sweep's strategy reaches the worker processes: by name when they can import it, otherwise by value. A
class defined in a notebook, in an interactive session, in a script read from standard input or inside a function
has no name a worker could import, so it travels with its code, pickled by cloudpickle."""

from __future__ import annotations

import functools
import pickle
import sys
from collections.abc import Callable
from typing import Any

from .._pickling import dumps_by_value
from .main_file import main_runs_again


def shipped(strategy: Callable[[], Any], local: bool) -> Callable[[], Any]:
    """`strategy` itself when a worker can import it by name, else a `ByValue` of it. The workers of the local
    pool (`local`) run the caller's script again, so a class of a script file counts as importable there; other
    executors' workers do not. Raises TypeError when the strategy cannot be pickled either way."""
    if _importable(strategy, local):
        return strategy
    try:
        payload = dumps_by_value(strategy)
    except (pickle.PicklingError, AttributeError, TypeError) as error:
        raise TypeError(f"the strategy cannot be sent to the worker processes: {error}") from None
    return ByValue(payload, strategy)


class ByValue:
    """A strategy class (or factory) pickled by value, and the class itself once read. Calling it makes the
    strategy. It pickles as its payload alone, so it stays a payload through every hop (a Dask scheduler passes
    tasks on), and a worker reads the class once however many of its runs use it."""

    def __init__(self, payload: bytes, strategy: Callable[[], Any] | None = None):
        self.payload = payload
        self.strategy = strategy

    def __call__(self) -> Any:
        if self.strategy is None:
            self.strategy = _loaded(self.payload)
        return self.strategy()

    def __reduce__(self) -> tuple[type[ByValue], tuple[bytes]]:
        return ByValue, (self.payload,)


@functools.lru_cache(maxsize=8)
def _loaded(payload: bytes) -> Any:
    return pickle.loads(payload)


def _importable(strategy: object, local: bool) -> bool:
    """Whether pickle's reference to `strategy` (its module and qualified name) leads back to it in a worker. The
    main module counts only for the local pool's workers, and only when it is a file they can run again: a
    notebook's, a session's or a script read from standard input is not."""
    module_name = getattr(strategy, "__module__", None)
    name = getattr(strategy, "__qualname__", None)
    if not isinstance(module_name, str) or not isinstance(name, str):
        return False
    module = sys.modules.get(module_name)
    if module_name == "__main__" and not (local and main_runs_again()):
        return False
    found: object = module
    for part in name.split("."):
        found = getattr(found, part, None)
    return found is strategy

