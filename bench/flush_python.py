"""The account refresh as a strategy author would write it in plain Python with decimal.Decimal and simple classes,
timed on the same accounts as bench/flush_bench.cpp. Prints one line per case in the same format."""

import enum
import time
from decimal import Decimal

SPOT_COUNT = 214
CODE_COUNT = 395
ZERO = Decimal(0)


class Direction(enum.Enum):
    LONG = 0
    SHORT = 1


class Side(enum.Enum):
    BUY = 0
    SELL = 1


class Status(enum.Enum):
    NEW = 0
    PENDING = 1
    COMPLETE = 2
    CANCEL = 3


def is_spot(code):
    return code < SPOT_COUNT


class Volume:
    def __init__(self, total=ZERO):
        self.total = total
        self.avail = ZERO
        self.frozen = ZERO


class DirectionPosition:
    def __init__(self, code, direction):
        self.code = code
        self.direction = direction
        self.size = Volume()
        self.price = ZERO
        self.pnl = ZERO
        self.frozen_margin = ZERO

    def flush_pnl(self, last_price):
        total = self.size.total
        if last_price == 0 or total == 0:
            self.pnl = ZERO
        else:
            sign = 1 if self.direction is Direction.LONG else -1
            self.pnl = (last_price - self.price) * sign * total
        return self.pnl

    def flush_frozen_margin(self, lever):
        total = self.size.total
        if not is_spot(self.code) and total != 0:
            self.frozen_margin = self.price * total / lever
        else:
            self.frozen_margin = ZERO
        return self.frozen_margin


class Order:
    def __init__(self, order_id, code, direction, side, status, size, price):
        self.id = order_id
        self.code = code
        self.direction = direction
        self.side = side
        self.status = status
        self.size = size
        self.price = price
        self.deal_size = ZERO
        self.frozen_cash = ZERO
        self.frozen_margin = ZERO

    def is_live(self):
        return self.status is Status.NEW or self.status is Status.PENDING

    def opens(self):
        return (self.direction is Direction.LONG) == (self.side is Side.BUY)


class Position:
    def __init__(self, code, lever):
        self.code = code
        self.lever = lever
        self.long = DirectionPosition(code, Direction.LONG)
        self.short = DirectionPosition(code, Direction.SHORT)
        self.orders = {}
        self.pnl = ZERO
        self.frozen_cash = ZERO
        self.frozen_margin = ZERO

    def frozen_size(self, direction):
        total = ZERO
        for order in self.orders.values():
            if order.is_live() and order.direction is direction and order.opens():
                total += order.size - order.deal_size
        return total

    def flush_pnl(self, last_price):
        if last_price == 0:
            self.pnl = ZERO
        else:
            self.pnl = self.long.flush_pnl(last_price) + self.short.flush_pnl(last_price)
        return self.pnl


class Symbol:
    def __init__(self, code, last_price, position):
        self.code = code
        self.last_price = last_price
        self.position = position


class Context:
    def __init__(self, cash, margin):
        self.cash = Volume(cash)
        self.margin = Volume(margin)
        self.symbols = {}
        self.pnl = ZERO


def flush(context):
    for symbol in context.symbols.values():
        position = symbol.position
        for side in (position.long, position.short):
            side.size.frozen = position.frozen_size(side.direction)
            side.size.avail = side.size.total - side.size.frozen

    spot_pnl = ZERO
    swap_pnl = ZERO
    for symbol in context.symbols.values():
        if is_spot(symbol.code):
            spot_pnl += symbol.position.flush_pnl(symbol.last_price)
    for symbol in context.symbols.values():
        if not is_spot(symbol.code):
            swap_pnl += symbol.position.flush_pnl(symbol.last_price)
    context.pnl = spot_pnl + swap_pnl

    cash_frozen = ZERO
    for symbol in context.symbols.values():
        position = symbol.position
        frozen = ZERO
        if is_spot(symbol.code):
            for order in position.orders.values():
                if order.is_live() and order.side is Side.BUY:
                    order.frozen_cash = (order.size - order.deal_size) * order.price
                    frozen += order.frozen_cash
        position.frozen_cash = frozen
        cash_frozen += frozen
    context.cash.frozen = cash_frozen
    context.cash.avail = context.cash.total - cash_frozen

    margin_frozen = ZERO
    for symbol in context.symbols.values():
        position = symbol.position
        frozen = ZERO
        if not is_spot(symbol.code):
            for order in position.orders.values():
                if order.is_live() and order.opens():
                    order.frozen_margin = (order.size - order.deal_size) * order.price / position.lever
                    frozen += order.frozen_margin
            frozen += position.long.flush_frozen_margin(position.lever)
            frozen += position.short.flush_frozen_margin(position.lever)
        position.frozen_margin = frozen
        margin_frozen += frozen
    context.margin.frozen = margin_frozen
    context.margin.avail = context.margin.total - margin_frozen + swap_pnl


def instrument_code(index):
    swap_count = CODE_COUNT - SPOT_COUNT
    if index < 2 * swap_count:
        return SPOT_COUNT + index // 2 if index % 2 == 0 else index // 2
    return index - swap_count


def make_account(instrument_count, order_count):
    levers = ["5", "10", "20", "2"]
    context = Context(Decimal("10000"), Decimal("10000"))
    for i in range(instrument_count):
        code = instrument_code(i)
        position = Position(code, Decimal("1" if is_spot(code) else levers[i % 4]))
        if i % 80 == 0:
            position.long.size.total = Decimal("1.5")
            position.long.price = Decimal("98.4")
        if not is_spot(code) and i % 80 == 40:
            position.short.size.total = Decimal("2")
            position.short.price = Decimal("103.1")
        context.symbols[code] = Symbol(code, Decimal(f"{100 + i % 7}.25"), position)
    for k in range(order_count):
        code = instrument_code(k * instrument_count // order_count)
        is_short = not is_spot(code) and k % 2 == 1
        order = Order(
            f"order-{k}",
            code,
            Direction.SHORT if is_short else Direction.LONG,
            Side.SELL if is_short else Side.BUY,
            Status.NEW if k % 3 == 0 else Status.PENDING,
            Decimal("0.5"),
            Decimal(f"{110 + k % 5 if is_short else 90 + k % 5}.5"),
        )
        context.symbols[code].position.orders[order.id] = order
    return context


def nanoseconds_per_refresh(context):
    """The best of several rounds of at least 50 ms each."""
    best = None
    for _ in range(7):
        count = 0
        start = time.perf_counter_ns()
        while True:
            for _ in range(4):
                flush(context)
            count += 4
            elapsed = time.perf_counter_ns() - start
            if elapsed >= 50_000_000:
                break
        per_refresh = elapsed / count
        best = per_refresh if best is None else min(best, per_refresh)
    return best


def measure(instrument_count, order_count):
    context = make_account(instrument_count, order_count)
    flush(context)
    nanoseconds = nanoseconds_per_refresh(context)
    print(
        f"instruments={instrument_count} orders={order_count} ns={nanoseconds:.1f} "
        f"pnl={context.pnl:f} cash={context.cash.frozen:f}/{context.cash.avail:f} "
        f"margin={context.margin.frozen:f}/{context.margin.avail:f}"
    )


if __name__ == "__main__":
    for instrument_count in (1, 10, 395):
        for order_count in (0, 20):
            measure(instrument_count, order_count)
