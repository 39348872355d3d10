"""The account's marked-to-market value, which sizing by a share of it and the results' samples both use."""

from __future__ import annotations

import decimal
from decimal import Decimal

from ..__core import Context

# Sums and products of the engine's figures are exact in this context.
_EXACT = decimal.Context(prec=80)


def net_asset_value(context: Context) -> Decimal:
    """Cash and margin, every spot holding at its last price, and the unrealised P&L of the swaps, exactly: what the
    account is worth now. `Context.get_equity()` differs for spot, whose coins it counts only by their unrealised
    P&L.

    >>> from zarn import Backtest, Codes, Strategy
    >>> class Keep(Strategy):
    ...     pass
    >>> made = []
    >>> backtest = Backtest(lambda: made.append(Keep()) or made[-1], None, "2024-01-01", "2024-01-02",
    ...                     [(Codes.HYPE, 0, 0, 1)], cash=1000, margin=500)
    >>> net_asset_value(made[0].context)
    Decimal('1500')
    """
    value = _EXACT.add(context.cash.total, context.margin.total)
    for symbol in context.symbols.values():
        position = symbol.position
        if symbol.code.is_spot():
            value = _EXACT.add(value, _EXACT.multiply(position.long.size.total, symbol.last_price))
        else:
            value = _EXACT.add(value, position.pnl)
    return value
