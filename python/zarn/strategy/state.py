"""What the candle helpers read of the strategy instance they serve, as a protocol that `Strategy` meets: the
helpers sit below the base class and take its instance without importing it."""

from __future__ import annotations

from typing import Protocol

import pyarrow as pa

from ..__core import Backtest, Codes, Context


class StrategyState(Protocol):
    """The backtest (its running row), the context (its instruments), the candles of each instrument as they
    load, and whether the engine has read the bar-close hook yet."""

    backtest: Backtest
    context: Context
    _zarn_history: dict[Codes, pa.RecordBatch]
    _zarn_bar_hook_taken: bool
