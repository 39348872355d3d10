"""Writing a strategy: the base class whose hooks the engine calls, with its helpers (candles that end now,
indicators, bar-close callbacks, target sizing), and the numpy indicators of `zarn.strategy.indicators`."""

import importlib

from .base import Strategy

TYPE_CHECKING = False  # typing.TYPE_CHECKING, without importing typing
if TYPE_CHECKING:
    from .indicator import Indicator


def __getattr__(name: str) -> object:
    # Indicator needs numpy, which `import zarn` does not load.
    if name != "Indicator":
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    return importlib.import_module(f"{__name__}.indicator").Indicator


__all__ = ["Indicator", "Strategy"]
