"""zarn: minute-by-minute backtests of USDC spot and perpetual-swap strategies, with an exact C++ core."""

# The core links against the Arrow C++ library that ships inside pyarrow; importing pyarrow first loads it.
import pyarrow  # noqa: F401

from . import __core
from .__core import *  # noqa: F401,F403

__all__ = list(__core.__all__)
