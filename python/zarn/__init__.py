"""zarn: minute-by-minute backtests of USDC spot and perpetual-swap strategies, with an exact C++ core."""

import importlib

try:
    from . import __core  # noqa: F401
except ImportError:
    # The core finds the Arrow C++ library of pyarrow beside itself in site-packages. Installed elsewhere, it
    # takes the one pyarrow loads.
    import pyarrow  # noqa: F401

from . import _pickling  # noqa: F401  (importing it registers the enumerations' pickling)
from .__core import *  # noqa: F401,F403
from .strategy import Strategy

TYPE_CHECKING = False  # typing.TYPE_CHECKING without importing typing, which would be a third of `import zarn`
if TYPE_CHECKING:
    from .data import (CandleDataError, DataCheck, DataRange, FundingImported, FundingRange, Imported, check_data,
                       data_range, launch, write_candles, write_funding)
    from .reporting import plot_equity, report
    from .research import Optimization, WalkForward, optimize, sweep, walk_forward
    from .results import (Account, Activity, Fill, Recorder, Recording, Sample, Stats, Summary, equity_table,
                          fills_table, load_recording, max_drawdown, price_table, save_recording, stats,
                          total_return, trades_table)

# The toolkit's names load their sub-package at first use: most of the toolkit needs pyarrow and numpy, whose
# imports take far longer than the engine's own, and a script or a sweep's worker that does not use a name does
# not wait for them.
_SUBPACKAGES = {
    "data": ("CandleDataError", "DataCheck", "DataRange", "FundingImported", "FundingRange", "Imported",
             "check_data", "data_range", "launch", "write_candles", "write_funding"),
    "results": ("Account", "Activity", "Fill", "Recorder", "Recording", "Sample", "Stats", "Summary",
                "equity_table", "fills_table", "load_recording", "max_drawdown", "price_table", "save_recording",
                "stats", "total_return", "trades_table"),
    "reporting": ("plot_equity", "report"),
    "research": ("sweep", "optimize", "Optimization", "walk_forward", "WalkForward"),
}
_LAZY = {name: subpackage for subpackage, names in _SUBPACKAGES.items() for name in names}


def __getattr__(name: str) -> object:
    subpackage = _LAZY.get(name)
    if subpackage is None:
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    value = getattr(importlib.import_module(f"{__name__}.{subpackage}"), name)
    globals()[name] = value
    return value


def __dir__() -> list[str]:
    return sorted({*globals(), *_LAZY})


# The core's classes first, in their registration order, then the strategy toolkit. A literal list, so that type
# checkers see every name as exported.
__all__ = [
    "LogLevel", "Mode", "Market", "Direction", "Side", "OrderStatus", "Interval", "Timer", "Coins", "Codes",
    "Volume", "Order", "DirectionPosition", "Position", "Candle", "FundingRate", "Symbol", "Context", "Backtest",
    "Strategy", "Recorder", "Recording", "Sample", "Fill", "Summary", "Account", "Activity", "max_drawdown",
    "total_return", "plot_equity",
    "equity_table", "fills_table", "trades_table", "price_table", "Stats", "stats", "report",
    "write_candles", "Imported", "CandleDataError", "data_range", "DataRange", "check_data", "DataCheck", "launch",
    "write_funding", "FundingImported", "FundingRange", "sweep", "optimize", "Optimization", "walk_forward",
    "WalkForward", "save_recording", "load_recording",
]
