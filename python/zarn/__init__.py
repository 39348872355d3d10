"""zarn: minute-by-minute backtests of USDC spot and perpetual-swap strategies, with an exact C++ core."""

import sys

TYPE_CHECKING = False  # typing.TYPE_CHECKING without importing typing, which would be a third of `import zarn`

try:
    from . import __core  # noqa: F401
except ImportError:
    # The core finds the Arrow C++ library of pyarrow beside itself in site-packages. Installed elsewhere, it
    # takes the one pyarrow loads.
    import pyarrow  # noqa: F401

from . import pickling  # noqa: F401  (importing it registers the enumerations' pickling)
from .__core import *  # noqa: F401,F403
from .strategy import Strategy

if TYPE_CHECKING:
    from .candle_errors import CandleDataError
    from .candle_import import Imported
    from .data_check import DataCheck, check_data, launch
    from .data_range import DataRange, data_range
    from .equity_chart import plot_equity
    from .frame_import import write_candles
    from .recorder import Recorder
    from .recording import Fill, Recording, Sample
    from .report import report
    from .stats import Stats, stats
    from .summary import Account, Activity, Summary, max_drawdown, total_return
    from .sweep import sweep
    from .tables import equity_table, fills_table, price_table, trades_table
else:
    # The rest of the toolkit loads at first use (zarn.lazy_names): `import zarn` costs the engine alone.
    from .lazy_names import Package

    sys.modules[__name__].__class__ = Package

# The core's classes first, in their registration order, then the strategy toolkit. A literal list, so that type
# checkers see every name as exported.
__all__ = [
    "LogLevel", "Mode", "Market", "Direction", "Side", "OrderStatus", "Interval", "Timer", "Coins", "Codes",
    "Volume", "Order", "DirectionPosition", "Position", "Candle", "FundingRate", "Symbol", "Context", "Backtest",
    "Strategy", "Recorder", "Recording", "Sample", "Fill", "Summary", "Account", "Activity", "max_drawdown",
    "total_return", "plot_equity",
    "equity_table", "fills_table", "trades_table", "price_table", "Stats", "stats", "report",
    "write_candles", "Imported", "CandleDataError", "data_range", "DataRange", "check_data", "DataCheck", "launch",
    "sweep",
]
