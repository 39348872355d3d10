"""Writing a strategy: the base class whose hooks the engine calls, with its helpers (candles that end now,
indicators, bar-close callbacks, target sizing), and the numpy indicators of `zarn.strategy.indicators`."""

import importlib

from .base import Strategy

TYPE_CHECKING = False  # typing.TYPE_CHECKING, without importing typing
if TYPE_CHECKING:
    from .account import net_asset_value
    from .indicator import Indicator

# Loaded at first use: Indicator needs numpy, which `import zarn` does not load, and decimal arithmetic waits for a
# strategy that sizes.
_LAZY = {"Indicator": "indicator", "net_asset_value": "account"}


def __getattr__(name: str) -> object:
    module = _LAZY.get(name)
    if module is None:
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    return getattr(importlib.import_module(f"{__name__}.{module}"), name)


__all__ = ["Indicator", "Strategy", "net_asset_value"]
