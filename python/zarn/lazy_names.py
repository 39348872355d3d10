"""The toolkit names of the package that load their module at first use. Most of the toolkit needs pyarrow and
numpy, whose imports take far longer than the engine's own; a script, or a sweep's worker, that does not use a
name does not wait for its module."""

from __future__ import annotations

import importlib
import types

TYPE_CHECKING = False  # typing.TYPE_CHECKING, without importing typing for annotations alone
if TYPE_CHECKING:
    from typing import Any

# Each name loaded at first use, and the module of the package that defines it.
MODULES = {
    "Recorder": "recorder", "Recording": "recording", "Sample": "recording", "Fill": "recording",
    "Summary": "summary", "Account": "summary", "Activity": "summary", "max_drawdown": "summary",
    "total_return": "summary", "plot_equity": "equity_chart", "equity_table": "tables", "fills_table": "tables",
    "trades_table": "tables", "price_table": "tables", "Stats": "stats", "stats": "stats", "report": "report",
    "write_candles": "frame_import", "Imported": "candle_import", "CandleDataError": "candle_errors",
    "data_range": "data_range", "DataRange": "data_range", "check_data": "data_check", "DataCheck": "data_check",
    "launch": "data_check", "sweep": "sweep",
}


class Package(types.ModuleType):
    """The package's module type: an attribute among MODULES is imported from its module when first read, then
    kept. Where a module has the name of the function it defines (`zarn.sweep`, `zarn.stats`, `zarn.report`,
    `zarn.data_range`), the package's attribute stays the function after the import system binds the loaded
    module to it, as it was when the package imported everything at once."""

    def __getattr__(self, name: str) -> Any:
        module = MODULES.get(name)
        if module is None:
            raise AttributeError(f"module {self.__name__!r} has no attribute {name!r}")
        value = getattr(importlib.import_module(f"{self.__name__}.{module}"), name)
        setattr(self, name, value)
        return value

    def __setattr__(self, name: str, value: Any) -> None:
        if isinstance(value, types.ModuleType) and MODULES.get(name) == name:
            value = getattr(value, name)
        super().__setattr__(name, value)

    def __dir__(self) -> list[str]:
        return sorted({*super().__dir__(), *MODULES})
