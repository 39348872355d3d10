"""One order placed and cancelled from Python, through zarn's Context and through the same work written in plain
Python with decimal.Decimal, side by side. Prints ns per round trip for each and python ÷ native, one row per case.

Run against your own install of the module (other engineers keep theirs):
  cd /work/main && .venv/bin/pip install --no-build-isolation --no-deps -q -C build-dir=build/py-bench \
      --target /tmp/zarn-bench --upgrade . && PYTHONPATH=/tmp/zarn-bench .venv/bin/python bench/order_entry_bench.py

A round trip is place_order (account check, new id, file the order, refresh the account, order hook) then
cancel_order (take the order out, mark it cancelled, refresh, order hook), both hooks doing nothing. The plain-Python
account and its four-pass refresh come from bench/flush_python.py; its order ids come from a counter. Every case
is checked first: both sides must refuse a sale of nothing held with the same text, and show the same cash, margin
and P&L after a placement and after its cancellation. ZARN_CHECK_REFRESH is dropped from the environment.
"""

import gc
import itertools
import os
import statistics
import sys
import time
from datetime import datetime, timezone
from decimal import Decimal

# That mode recomputes the account after every refresh to verify it; its cost is not the refresh's.
os.environ.pop("ZARN_CHECK_REFRESH", None)

import zarn  # noqa: E402
from zarn import Codes, Direction, Side  # noqa: E402

import flush_python as plain  # noqa: E402

HOOKS = (
    "__on_inject_context__", "__on_inject_backtest__", "__on_init__", "__on_stop__", "__on_history_candle__",
    "__on_candle__", "__on_backtest_tick__", "__on_timer__", "__on_position__", "__on_order__", "__on_cash__",
    "__on_margin__",
)
TAKER, MAKER = "0.0005", "0.0002"
SPOT_LEVER, SWAP_LEVER = 1, 10
FUNDS = Decimal("1000000")
SIZE, PRICE = Decimal("0.01"), Decimal("100")
INSTRUMENT_COUNTS = (1, 10, 395)
RESTING_COUNTS = (0, 20)
REPEATS = 5
REPEAT_NS = 200_000_000  # per side
SLICES = 10  # turns per side within a repeat
WARM_UP_NS = 50_000_000

MEMBERS = Codes.members()[:395]
NAMES = [str(code) for code in MEMBERS]
SPOTS = [code for code in MEMBERS if code.is_spot()]
SWAPS = [code for code in MEMBERS if code.is_swap()]


def lever_of(code):
    return SPOT_LEVER if code.is_spot() else SWAP_LEVER


def run_instruments(count, target):
    """The instruments of a run of `count`: the target alone, half spot and half swap, or the whole catalogue."""
    if count == 1:
        return [target]
    if count == len(MEMBERS):
        return list(MEMBERS)
    return SPOTS[: count // 2] + SWAPS[: count - count // 2]


def resting_orders(instruments, count):
    """(code, long?, buy?, size, price) of `count` orders spread over the run; none of them reduces a position,
    and no candle ever reaches them, so they rest."""
    orders = []
    for k in range(count):
        code = instruments[k * len(instruments) // count]
        is_short = code.is_swap() and k % 2 == 1
        price = Decimal(f"{110 + k % 5 if is_short else 90 + k % 5}.5")
        orders.append((code, not is_short, not is_short, Decimal("0.5"), price))
    return orders


# ---- native ----

def no_op(self, *args):
    return None


def make_native_strategy():
    namespace = {name: no_op for name in HOOKS}

    def inject_context(self, context):
        type(self).context = context

    namespace["__on_inject_context__"] = inject_context
    return type("NoOpStrategy", (), namespace)


class NativeRun:
    def __init__(self, instruments, resting):
        strategy = make_native_strategy()
        symbols = [(code, TAKER, MAKER, lever_of(code)) for code in instruments]
        self.backtest = zarn.Backtest(strategy, None, "2024-01-01", "2024-01-02", symbols, cash=FUNDS, margin=FUNDS)
        self.context = strategy.context
        for code, is_long, is_buy, size, price in resting:
            ok, _, message = self.context.place_order(
                code, Direction.Long if is_long else Direction.Short, Side.Buy if is_buy else Side.Sell, size, price)
            if not ok:
                raise RuntimeError(message)

    def place(self, code, buy=True):
        return self.context.place_order(code, Direction.Long, Side.Buy if buy else Side.Sell, SIZE, PRICE)

    def cancel(self, code, order_id):
        return self.context.cancel_order(code, order_id)

    def round_trips(self, code):
        place, cancel = self.context.place_order, self.context.cancel_order
        long, buy = Direction.Long, Side.Buy

        def loop(count):
            for _ in range(count):
                ok, order, message = place(code, long, buy, SIZE, PRICE)
                if not ok:
                    raise RuntimeError(message)
                cancel(code, order.id)

        return loop


# ---- plain Python ----

# Order ids from a counter, as 32 hex digits like the native ids: the cheapest unique id, so the plain side pays
# nothing for randomness (uuid.uuid4().hex would add an os.urandom call and a UUID object per order).
ORDER_NUMBERS = itertools.count(1)


class PlainStrategy:
    def __on_order__(self, order):
        pass


def plain_opens(direction, side):
    return (direction is plain.Direction.LONG) == (side is plain.Side.BUY)


def plain_reserved_by_reducing_orders(position, direction):
    """Open size of the live orders already reducing `direction`'s side."""
    reserved = plain.ZERO
    for order in position.orders.values():
        if order.is_live() and order.direction is direction and not plain_opens(direction, order.side):
            reserved += order.size - order.deal_size
    return reserved


def plain_refusal(context, position, code, direction, side, size, price):
    """The refusal text of a placement, or None when the account can carry it."""
    described = f"交易对: {NAMES[code]}, 数量: {size}"
    if plain_opens(direction, side):
        needed = price * size
        if plain.is_spot(code):
            available = context.cash.avail
            if available >= needed:
                return None
            return f"资金不足. {described}, 可用资金: {available}, 所需资金: {needed}"
        needed = needed / position.lever
        available = context.margin.avail
        if available >= needed:
            return None
        return f"保证金不足. {described}, 可用保证金: {available}, 所需保证金: {needed}"
    held = (position.long if direction is plain.Direction.LONG else position.short).size.avail
    available = held - plain_reserved_by_reducing_orders(position, direction)
    return None if available >= size else f"持仓不足. {described}, 可用持仓: {available}"


def plain_place_order(context, strategy, code, direction, side, size, price, order_id=None, remark=None):
    position = context.symbols[code].position
    order_id = order_id if order_id is not None else f"{next(ORDER_NUMBERS):032x}"
    refused = plain_refusal(context, position, code, direction, side, size, price)
    if refused is not None:
        return False, None, refused
    order = plain.Order(order_id, code, direction, side, plain.Status.NEW, size, price)
    order.remark = remark
    order.create_time = order.update_time = context.time
    position.orders[order_id] = order
    plain.flush(context)
    strategy.__on_order__(order)
    return True, order, None


def plain_cancel_order(context, strategy, code, order_id):
    order = context.symbols[code].position.orders.pop(order_id, None)
    if order is None:
        return False, f"订单不存在. 交易对: {NAMES[code]}, 订单id: {order_id}"
    order.status = plain.Status.CANCEL
    plain.flush(context)
    strategy.__on_order__(order)
    return True, None


class PlainRun:
    def __init__(self, instruments, resting):
        self.strategy = PlainStrategy()
        self.context = plain.Context(FUNDS, FUNDS)
        self.context.time = datetime(2024, 1, 1, tzinfo=timezone.utc)
        for code in instruments:
            index = int(code)
            position = plain.Position(index, Decimal(lever_of(code)))
            self.context.symbols[index] = plain.Symbol(index, plain.ZERO, position)
        plain.flush(self.context)
        for code, is_long, is_buy, size, price in resting:
            ok, _, message = plain_place_order(
                self.context, self.strategy, int(code),
                plain.Direction.LONG if is_long else plain.Direction.SHORT,
                plain.Side.BUY if is_buy else plain.Side.SELL, size, price)
            if not ok:
                raise RuntimeError(message)

    def place(self, code, buy=True):
        side = plain.Side.BUY if buy else plain.Side.SELL
        return plain_place_order(self.context, self.strategy, int(code), plain.Direction.LONG, side, SIZE, PRICE)

    def cancel(self, code, order_id):
        return plain_cancel_order(self.context, self.strategy, int(code), order_id)

    def round_trips(self, code):
        context, strategy, index = self.context, self.strategy, int(code)
        long, buy = plain.Direction.LONG, plain.Side.BUY

        def loop(count):
            for _ in range(count):
                ok, order, message = plain_place_order(context, strategy, index, long, buy, SIZE, PRICE)
                if not ok:
                    raise RuntimeError(message)
                plain_cancel_order(context, strategy, index, order.id)

        return loop


# ---- measuring ----

def account_figures(context):
    """Cash, margin and P&L of either side's context: both have the same attribute names."""
    cash, margin = context.cash, context.margin
    return cash.total, cash.avail, cash.frozen, margin.total, margin.avail, margin.frozen, context.pnl


def check_agreement(native, python, code, case):
    """Both sides refuse a sale of nothing held with the same text, and hold the same figures after a placement and
    after its cancellation."""
    refusals = [run.place(code, buy=False) for run in (native, python)]
    if refusals[0] != refusals[1]:
        raise RuntimeError(f"{case}: refusals differ: native {refusals[0]}, python {refusals[1]}")
    orders = []
    for name, run in (("native", native), ("python", python)):
        ok, order, message = run.place(code)
        if not ok:
            raise RuntimeError(f"{case}: {name} placement refused: {message}")
        orders.append((name, run, order.id))
    placed = account_figures(native.context), account_figures(python.context)
    for name, run, order_id in orders:
        ok, message = run.cancel(code, order_id)
        if not ok:
            raise RuntimeError(f"{case}: {name} cancellation refused: {message}")
    cancelled = account_figures(native.context), account_figures(python.context)
    for stage, (native_figures, python_figures) in (("placed", placed), ("cancelled", cancelled)):
        if native_figures != python_figures:
            raise RuntimeError(f"{case}: figures differ once {stage}: native {native_figures}, python {python_figures}")


def iterations_for(loop):
    """Runs the loop for at least the warm-up time and returns a count that takes about one slice of a repeat."""
    count = 1
    while True:
        start = time.perf_counter_ns()
        loop(count)
        elapsed = time.perf_counter_ns() - start
        if elapsed >= WARM_UP_NS:
            return max(1, count * REPEAT_NS // (SLICES * elapsed))
        count *= 2


def elapsed_ns(loop, count):
    start = time.perf_counter_ns()
    loop(count)
    return time.perf_counter_ns() - start


def nanoseconds_per_round_trip(native_loop, python_loop):
    """Median ns per round trip of each side with its relative spread (max - min) / median. Within a repeat the
    two sides take turns slice by slice, so both see the same load on the machine."""
    loops = native_loop, python_loop
    counts = [iterations_for(loop) for loop in loops]
    samples = ([], [])
    for _ in range(REPEATS):
        gc.collect()
        totals = [0, 0]
        for _ in range(SLICES):
            for side, loop in enumerate(loops):
                totals[side] += elapsed_ns(loop, counts[side])
        for side in range(2):
            samples[side].append(totals[side] / (SLICES * counts[side]))
    results = []
    for side_samples in samples:
        median = statistics.median(side_samples)
        results.append((median, (max(side_samples) - min(side_samples)) / median))
    return results


def main():
    print(f"zarn place_order + cancel_order round trip, no-op __on_order__; python {sys.version.split()[0]}; "
          f"plain ids from a counter")
    print(f"ns per round trip: median of {REPEATS} repeats of ~{REPEAT_NS // 1_000_000} ms a side in {SLICES} "
          f"alternating slices, ± = (max - min) / median; ratio = python ÷ native")
    header = (f"{'instruments':>11} {'market':>6} {'resting':>7} {'native ns':>12} {'±':>5} "
              f"{'python ns':>12} {'±':>5} {'ratio':>8}")
    print(header)
    print("-" * len(header))
    for instrument_count in INSTRUMENT_COUNTS:
        for market, target in (("swap", SWAPS[0]), ("spot", SPOTS[0])):
            instruments = run_instruments(instrument_count, target)
            for resting_count in RESTING_COUNTS:
                resting = resting_orders(instruments, resting_count)
                native, python = NativeRun(instruments, resting), PlainRun(instruments, resting)
                check_agreement(native, python, target, f"{instrument_count} {market} {resting_count}")
                (native_ns, native_spread), (python_ns, python_spread) = nanoseconds_per_round_trip(
                    native.round_trips(target), python.round_trips(target))
                print(f"{instrument_count:>11} {market:>6} {resting_count:>7} {native_ns:>12.0f} "
                      f"{native_spread:>5.0%} {python_ns:>12.0f} {python_spread:>5.0%} "
                      f"{python_ns / native_ns:>7.1f}x", flush=True)


if __name__ == "__main__":
    main()
