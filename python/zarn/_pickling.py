"""Pickling and copying of the core's enumeration members.

The core's classes call themselves `builtins.X` and carry no pickling methods, so pickle cannot find them by name.
Importing `zarn` registers a `copyreg` reducer for each enumeration class instead: a member is written as its
class's name and its own name, and read back as the class attribute, so `pickle` (every protocol), `copy.copy`,
`copy.deepcopy` and a worker process's return value all give back the very member object:

    >>> import copy, pickle
    >>> from zarn import Codes, Side
    >>> pickle.loads(pickle.dumps(Codes.BTC_SWAP)) is Codes.BTC_SWAP
    True
    >>> copy.deepcopy([Side.Sell])[0] is Side.Sell
    True
"""

from __future__ import annotations

import copyreg

from .__core import Codes, Coins, Direction, Interval, LogLevel, Market, Mode, OrderStatus, Side, Timer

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


def register() -> None:
    """Registers the reducer of every enumeration class; registering again changes nothing."""
    for cls in ENUMERATIONS.values():
        copyreg.pickle(cls, _reduce)


register()
