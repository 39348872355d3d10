"""Writing a strategy: the base class whose hooks the engine calls."""

from .base import Strategy

__all__ = ["Strategy"]
