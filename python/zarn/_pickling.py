"""Pickling and copying of the core's enumeration members, and of code that uses the core's classes.

The core's classes call themselves `builtins.X` and carry no pickling methods, so pickle cannot find them by name.
Importing `zarn` registers `copyreg` reducers instead. A member is written as its class's name and its own name,
and read back as the class attribute, so `pickle` (every protocol), `copy.copy`, `copy.deepcopy` and a worker
process's return value all give back the very member object. A class itself, whose own class is the core's
`CoreClass`, is written as a reference to `zarn` by its name:

    >>> import copy, pickle
    >>> from zarn import Codes, Side
    >>> pickle.loads(pickle.dumps(Codes.BTC_SWAP)) is Codes.BTC_SWAP
    True
    >>> copy.deepcopy([Side.Sell])[0] is Side.Sell
    True
    >>> pickle.loads(pickle.dumps(Side)) is Side
    True
"""

from __future__ import annotations

import copyreg

from .__core import (Backtest, Candle, Codes, Coins, Context, Direction, DirectionPosition, FundingRate, Interval,
                     LogLevel, Market, Mode, Order, OrderStatus, Position, Side, Symbol, Timer, Volume)

TYPE_CHECKING = False  # typing.TYPE_CHECKING, without importing typing for annotations alone
if TYPE_CHECKING:
    from typing import Any

# Every enumeration class of the core, by the name it is written under.
ENUMERATIONS = {cls.__name__: cls for cls in (
    LogLevel, Mode, Market, Direction, Side, OrderStatus, Interval, Timer, Coins, Codes,
)}


def member(enumeration: str, name: str) -> Any:
    """The member `name` of the enumeration class `enumeration`: the class attribute itself."""
    return getattr(ENUMERATIONS[enumeration], name)


def _reduce(value: Any) -> tuple[Any, tuple[str, str]]:
    return member, (type(value).__name__, str(value))


def _reduce_class(cls: type) -> tuple[Any, tuple[str]]:
    name = cls.__name__
    if _CLASSES.get(name) is not cls:
        import pickle

        raise pickle.PicklingError(f"Can't pickle {cls!r}: zarn does not export it")
    return core_class, (name,)


def register() -> None:
    """Registers the reducer of every enumeration class, and that of the core's classes themselves, whose class
    is the core's own; registering again changes nothing."""
    for cls in ENUMERATIONS.values():
        copyreg.pickle(cls, _reduce)
    copyreg.pickle(type(LogLevel), _reduce_class)


def core_class(name: str) -> type:
    """The class `name` of the core, as `zarn` exports it."""
    return _CLASSES[name]


def dumps_by_value(value: object) -> bytes:
    """`value` pickled with cloudpickle, which writes a class or function that cannot be imported by name (defined
    in a notebook, an interactive session or a function) by value, with what it uses. The core's classes are
    written as references to `zarn`, where stock cloudpickle would try to copy them by value and fail, since their
    module is given as `builtins`. Plain `pickle.loads` reads the result wherever zarn and cloudpickle are
    installed. Raises ImportError naming the extra when cloudpickle is missing."""
    try:
        import cloudpickle
    except ImportError:
        raise ImportError("sending a class defined in a notebook or an interactive session to worker processes "
                          "needs cloudpickle: pip install 'zarn[sweep]'") from None
    import io
    import pickle

    class _Pickler(cloudpickle.Pickler):  # type: ignore[misc]  # cloudpickle ships no type information
        def reducer_override(self, obj: object) -> Any:
            name = getattr(obj, "__name__", None) if isinstance(obj, type) else None
            if name is not None and _CLASSES.get(name) is obj:
                return core_class, (name,)
            return super().reducer_override(obj)

    written = io.BytesIO()
    _Pickler(written, protocol=pickle.HIGHEST_PROTOCOL).dump(value)
    return written.getvalue()


# The core's nineteen exported classes by name: the ones code can name, and so the ones it may hold.
_CLASSES = {cls.__name__: cls for cls in (
    *ENUMERATIONS.values(), Volume, Order, DirectionPosition, Position, Candle, FundingRate, Symbol, Context, Backtest,
)}

register()
