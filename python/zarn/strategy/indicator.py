"""An indicator declared by a strategy: one vectorised function computed over each instrument's whole candle table
when it loads, read during the run only up to the last finished candle."""

from __future__ import annotations

from typing import TYPE_CHECKING, Any, Callable, Generic, TypeVar, overload

import numpy as np
import pyarrow as pa

from ..__core import Codes
from ..__core import __finished_values as _finished_values
from .indicators import BY_TALIB_NAME, FloatArray
from .state import StrategyState
from .timeframes import Bars

if TYPE_CHECKING:
    from ..__core import _FinishedValues

Output = TypeVar("Output")

# The columns an indicator may read, as numpy float64 arrays.
COLUMNS = ("open", "high", "low", "close", "volume")


def indicator_function(func: Callable[..., Any] | str) -> Callable[..., Any]:
    """`func` itself when it is callable; for a text, the TA-Lib function of that name, or without TA-Lib the
    numpy one of `zarn.strategy.indicators` that bears it.

    >>> indicator_function("BBANDS").__name__ in ("BBANDS", "bollinger")
    True
    """
    if callable(func):
        return func
    if not isinstance(func, str):
        raise TypeError(f"an indicator is a function or the name of a TA-Lib function, not {type(func).__name__}")
    try:
        import talib
    except ImportError:
        builtin = BY_TALIB_NAME.get(func.upper())
        if builtin is None:
            raise ImportError(f"the indicator {func!r} needs TA-Lib: pip install 'zarn[indicators]' (without it: "
                              f"{', '.join(BY_TALIB_NAME)})") from None
        return builtin
    function: Callable[..., Any] | None = getattr(talib, func.upper(), None)
    if function is None or func.upper() not in talib.get_functions():  # type: ignore[no-untyped-call]
        raise ValueError(f"TA-Lib has no indicator {func!r}")
    return function


class Indicator(Generic[Output]):
    """The values of one indicator for every instrument of a run, made by `Strategy.indicator`.

    `ind[code]` is what the function gave for the finished candles of `code` so far, as read-only numpy views
    (a tuple of them for a function of several outputs); with a single instrument in the run, `ind[-1]` is its
    last value as a Python float (a tuple of floats for several outputs) and `ind[-5:]` a view of its last five.
    Nothing after the last finished candle is ever shown.

    >>> from zarn import Strategy
    >>> from zarn.strategy.indicators import rsi
    >>> class Oversold(Strategy):
    ...     def __on_init__(self, params):
    ...         self.strength = self.indicator(rsi, "close", timeperiod=14)
    """

    def __init__(self, func: Callable[..., Any], columns: tuple[str, ...], period: int, params: dict[str, Any],
                 strategy: StrategyState, loaded_candles: Callable[[Codes], pa.RecordBatch]) -> None:
        unknown = [name for name in columns if name not in COLUMNS]
        if unknown:
            raise ValueError(f"unknown candle column {unknown[0]!r}: an indicator reads {', '.join(COLUMNS)}")
        self.name = getattr(func, "__name__", repr(func))
        self.period = period
        self._func = func
        self._columns = columns
        self._params = params
        self._strategy = strategy
        self._loaded_candles = loaded_candles
        self._values: dict[Codes, tuple[Bars, Any]] = {}
        self._shown: dict[Codes, tuple[int, Any]] = {}  # the views handed out in the current minute
        # With one instrument in the run and one output, for reading it by position: its finished values, as
        # Python floats, read natively at the running backtest's row.
        self._only_reader: _FinishedValues | None = None

    def compute(self, code: Codes, bars: Bars) -> None:
        """Computes the values over every candle of `bars`, the candles of `code` in this indicator's period."""
        inputs = [bars.batch.column(name).to_numpy() for name in self._columns]
        result = self._func(*inputs, **self._params)
        outputs = result if isinstance(result, (tuple, list)) else (result,)
        arrays = []
        for output in outputs:
            values = np.array(output, dtype=np.float64)  # its own copy: the caller may keep the function's
            if values.shape != (bars.batch.num_rows,):
                raise ValueError(f"indicator {self.name} gave {values.size} values for the {bars.batch.num_rows} "
                                 f"candles of {code}: an indicator gives one value per candle")
            values.flags.writeable = False
            arrays.append(values)
        several = isinstance(result, (tuple, list))
        self._values[code] = (bars, tuple(arrays) if several else arrays[0])
        self._shown.pop(code, None)
        only = len(self._strategy._zarn_history) == 1 and not several
        counts = None if self.period == 1 else bars.finished.tobytes()  # for minutes, the row itself
        self._only_reader = (_finished_values(self._strategy.backtest, arrays[0].tobytes(), counts, self.name)
                             if only else None)

    @overload
    def __getitem__(self, key: Codes) -> Output: ...

    @overload
    def __getitem__(self, key: int | slice) -> Any: ...

    def __getitem__(self, key: Codes | int | slice) -> Any:
        if key.__class__ is int and (reader := self._only_reader) is not None:
            # Read every minute, maybe many times: the one value asked for, without a view in between, as a Python
            # float (comparing numpy scalars costs far more than the read itself).
            return reader[key]
        if isinstance(key, Codes):
            return self._finished(key)
        codes = list(self._strategy._zarn_history)
        if len(codes) != 1:
            raise TypeError(f"indicator {self.name} has values for {len(codes)} instruments: pick one first, as in "
                            "indicator[Codes.BTC_SWAP][-1]")
        values = self._finished(codes[0])
        return tuple(_at(output, key) for output in values) if isinstance(values, tuple) else _at(values, key)

    def __repr__(self) -> str:
        return f"<Indicator {self.name} of {', '.join(self._columns)} for {len(self._values)} instruments>"

    def _finished(self, code: Codes) -> Any:
        row = self._strategy.backtest.offset
        shown = self._shown.get(code)
        if shown is not None and shown[0] == row:
            return shown[1]
        computed = self._values.get(code)
        if computed is None:
            self._loaded_candles(code)  # raises the reason: no such instrument, or not loaded yet
            raise RuntimeError(f"indicator {self.name} was not computed for {code}")
        bars, values = computed
        finished = bars.finished[row]
        view = tuple(output[:finished] for output in values) if isinstance(values, tuple) else values[:finished]
        self._shown[code] = (row, view)
        return view


def _at(values: FloatArray, key: int | slice) -> Any:
    """One value as a Python float, or a view of several."""
    return values[key].item() if isinstance(key, int) else values[key]
