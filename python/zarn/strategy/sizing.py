"""Sizing with market orders: a side moved to a target size or to a share of the net asset value, and an instrument
flattened. Sizes are exact Decimals, rounded down to the instrument's decimals."""

from __future__ import annotations

import decimal
from decimal import Decimal
from typing import Any

from ..__core import Codes, Context, Direction, LogLevel, Order, Side, Symbol
from .account import net_asset_value

# A context of its own: the caller's decimal context never changes a size. Quotients keep far more digits than any
# instrument's decimals before they are cut down, and every rounding goes toward zero, so no size grows.
_SIZING = decimal.Context(prec=60, rounding=decimal.ROUND_DOWN)

# The side that adds to a direction, and the one that reduces it.
_ADDS = {Direction.Long: Side.Buy, Direction.Short: Side.Sell}
_REDUCES = {Direction.Long: Side.Sell, Direction.Short: Side.Buy}


def order_target(context: Context, code: Codes, size: Any, share: Any, direction: Direction) -> list[Order]:
    """`Strategy.order_target` through `context`: the market order that brings the `direction` side of `code` to
    `size`, or to `share` of the net asset value at the last price, in a list (empty when none is needed or the
    engine refused it, which is logged).

    >>> _target_size(Decimal("1000"), Decimal("0.5"), Decimal("43000.5"), 5)
    Decimal('0.01162')
    """
    symbol = _symbol(context, code)
    if (size is None) == (share is None):
        raise TypeError("order_target takes either a size or a share of the net asset value, not "
                        + ("both" if size is not None else "neither"))
    decimals = code.decimals()
    if size is not None:
        target = _SIZING.quantize(_amount("size", size), _step(decimals))
    else:
        price = symbol.last_price
        if price <= 0:
            raise ValueError(f"no price for {code} yet: a share of the net asset value is sized at the last price, "
                             "which the first minute sets")
        target = _target_size(net_asset_value(context), _amount("share", share), price, decimals)
    side = symbol.position.long if direction == Direction.Long else symbol.position.short
    waiting = sum((order.size if order.side == _ADDS[direction] else -order.size
                   for order in symbol.position.orders.values()
                   if order.kind == "market" and order.direction == direction), Decimal(0))
    change = target - side.size.total - waiting
    if change > 0:
        # An addition is rounded down as the target is: a spot buy's fee, paid in the coin, leaves the side short of
        # its target by less than a step, which is not worth an order. A reduction goes exactly to the target.
        change = _SIZING.quantize(change, _step(decimals))
    if change == 0:
        return []
    side_of_change = _ADDS[direction] if change > 0 else _REDUCES[direction]
    return _place(context, code, direction, side_of_change, abs(change), "order_target")


def flatten(context: Context, code: Codes) -> list[Order]:
    """Cancels every live order of `code`, then closes each of its sides that holds anything with a market order;
    returns the closing orders.

    >>> from zarn import Codes
    >>> Codes.HYPE.is_spot()  # a spot pair has its long side only
    True
    """
    position = _symbol(context, code).position
    for order in list(position.orders.values()):
        context.cancel_order(code, order.id)  # none can be refused: each id was live a moment ago
    closing = []
    for direction, side in ((Direction.Long, position.long), (Direction.Short, position.short)):
        held = side.size.total
        if held > 0:
            closing += _place(context, code, direction, _REDUCES[direction], held, "flatten")
    return closing


def _target_size(value: Decimal, share: Decimal, price: Decimal, decimals: int) -> Decimal:
    """`share` of `value` in base units at `price`, rounded down to `decimals` places (never below 0)."""
    size = _SIZING.divide(_SIZING.multiply(value, share), price)
    return max(_SIZING.quantize(size, _step(decimals)), Decimal(0))


def _step(decimals: int) -> Decimal:
    """The smallest size of an instrument with `decimals` places."""
    return Decimal(1).scaleb(-decimals, _SIZING)


def _amount(name: str, value: Any) -> Decimal:
    """`value` as an exact Decimal: an int as it is, anything else through its text, as the engine reads amounts."""
    try:
        amount = Decimal(value) if isinstance(value, int) else Decimal(str(value))
    except decimal.InvalidOperation:
        raise ValueError(f"{name} {value!r} is not a number") from None
    if not amount.is_finite() or amount < 0:
        raise ValueError(f"{name} must be a finite number of at least 0, not {value!r}")
    return amount


def _symbol(context: Context, code: Codes) -> Symbol:
    symbol = context.symbols[code]
    if symbol is None:
        raise ValueError(f"{code} is not an instrument of this backtest")
    return symbol


def _place(context: Context, code: Codes, direction: Direction, side: Side, size: Decimal, remark: str) -> list[Order]:
    _, order, message = context.place_market_order(code, direction, side, size, remark=remark)
    if order is None:
        context.show_log(LogLevel.Warn, message)
        return []
    return [order]
