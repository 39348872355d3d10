"""The cost of a minute, in one run: the step loop against the floor (a plain Python loop making the same tick and
timer calls), what an idle instrument, a held one and a live order add per step, what `place_order` and
`cancel_order` cost with 10 and with 30,000 live orders, and the fixed cost of a one-minute backtest.

  PYTHONPATH=<your install of zarn> .venv/bin/python bench/speed_bench.py [--quick]

The step loop is timed from the last `__on_history_candle__` call (candle loading done) to the end of `launche()`;
the whole `launche()` is timed too. Medians of interleaved repeats. ZARN_CHECK_REFRESH is dropped.
"""

import os
import shutil
import statistics
import sys
import tempfile
import time
from decimal import Decimal

os.environ.pop("ZARN_CHECK_REFRESH", None)

from candle_data import candle_path, write_candles  # noqa: E402
from step_bench import BEGIN, BEGIN_NS, END, STEPS, floor, timer_plan  # noqa: E402
from zarn import Backtest, Codes, Direction, LogLevel, Side, Strategy  # noqa: E402

QUICK = "--quick" in sys.argv
REPEATS = 3 if QUICK else 5
SWAPS = [code for code in Codes.members() if code.is_swap()]
MEMBERS = Codes.members()
HELD = 100  # instruments holding a position
RESTING = 1000  # live orders resting on one instrument
ENTRY_COUNTS = (10, 30_000)
ROUND_TRIPS = 2000


class Timed(Strategy):
    """Idle hooks; notes when the last history batch arrives, so the step loop can be told from the loading."""

    loaded = 0

    def __on_history_candle__(self, code, batch):
        type(self).loaded = time.perf_counter_ns()


class HoldsPositions(Timed):
    """Opens a long position of 1 on every swap of the run before the first minute; fills at the first step."""

    def __on_init__(self, params):
        for code in self.context.symbols:
            if code.is_swap():
                self.context.place_order(code, Direction.Long, Side.Buy, Decimal(1), Decimal(1000))


class RestingOrders(Timed):
    """`params` buy orders on the first instrument far below any price: they rest for the whole run."""

    def __on_init__(self, params):
        (code, *_) = list(self.context.symbols)
        for _ in range(params):
            self.context.place_order(code, Direction.Long, Side.Buy, Decimal("0.01"), Decimal(1))


def launch(strategy, codes, params=None):
    """(step loop ns, whole launche ns)."""
    backtest = Backtest(strategy, params, BEGIN, END, [(code, 0, 0, 1) for code in codes], history_size=0,
                        cash=10**9, margin=10**9)
    started = time.perf_counter_ns()
    backtest.launche()
    ended = time.perf_counter_ns()
    return ended - strategy.loaded, ended - started


def per_step(ns):
    return ns / STEPS


def median_of(samples):
    return statistics.median(samples)


def stepping(root):
    """The step loop for the cases of the issue, interleaved."""
    everything = list(MEMBERS)
    cases = {
        "1 idle": (Timed, SWAPS[:1], None),
        "100 idle": (Timed, SWAPS[:100], None),
        "395 idle": (Timed, everything, None),
        f"{HELD} held": (HoldsPositions, SWAPS[:HELD], None),
        f"{RESTING} orders": (RestingOrders, SWAPS[:1], RESTING),
    }
    plan = timer_plan()
    floors, loops, wholes = [], {name: [] for name in cases}, {name: [] for name in cases}
    floor(plan)
    for _ in range(REPEATS):
        floors.append(floor(plan))
        for name, (strategy, codes, params) in cases.items():
            loop, whole = launch(strategy, codes, params)
            loops[name].append(loop)
            wholes[name].append(whole)
    floor_ns = median_of(floors)
    loop = {name: median_of(times) for name, times in loops.items()}
    whole = {name: median_of(times) for name, times in wholes.items()}
    print(f"{STEPS} steps, medians of {REPEATS}")
    print(f"  floor (plain Python hook calls)        {per_step(floor_ns):8.0f} ns/step")
    for name in cases:
        print(f"  zarn step loop, {name:12s}           {per_step(loop[name]):8.0f} ns/step"
              f"   (whole launche {per_step(whole[name]):8.0f})")
    print(f"  step loop / floor, 1 instrument        {loop['1 idle'] / floor_ns:8.2f}x   (target <= 1.5x)")
    print(f"  launche / floor, 1 instrument          {whole['1 idle'] / floor_ns:8.2f}x   (target <= 1.8x)")
    idle = per_step(loop["395 idle"] - loop["1 idle"]) / (len(everything) - 1)
    idle_100 = per_step(loop["100 idle"] - loop["1 idle"]) / 99
    print(f"  per idle instrument per step           {idle:8.1f} ns     (100: {idle_100:.1f} ns; target <= 10)")
    held = per_step(loop[f"{HELD} held"] - loop["1 idle"]) / (HELD - 1)
    print(f"  per held instrument per step           {held:8.1f} ns     (a position, no order; target <= 250)")
    order = per_step(loop[f"{RESTING} orders"] - loop["1 idle"]) / RESTING
    print(f"  per live order per step                {order:8.1f} ns")


class Entry(Strategy):
    pass


def order_entry():
    """Round trips (place, then cancel) on an instrument that already has `count` live orders resting."""
    samples = {count: [] for count in ENTRY_COUNTS}
    contexts = {}
    for count in ENTRY_COUNTS:
        holder = {}

        class Keeps(Strategy):
            def __on_inject_context__(self, context):
                holder["context"] = context

        backtest = Backtest(Keeps, None, "2024-01-01", "2024-01-02", [(SWAPS[0], 0, 0, 1)], cash=10**9,
                            margin=10**9)
        context = holder["context"]
        for _ in range(count):
            context.place_order(SWAPS[0], Direction.Long, Side.Buy, Decimal("0.01"), Decimal(1))
        contexts[count] = (backtest, context)
    size, price = Decimal("0.01"), Decimal(2)
    for _ in range(REPEATS):
        for count, (_, context) in contexts.items():
            place, cancel, code = context.place_order, context.cancel_order, SWAPS[0]
            started = time.perf_counter_ns()
            for _ in range(ROUND_TRIPS):
                ok, order, _ = place(code, Direction.Long, Side.Buy, size, price)
                cancel(code, order.id)
            samples[count].append((time.perf_counter_ns() - started) / ROUND_TRIPS)
    low, high = (median_of(samples[count]) for count in ENTRY_COUNTS)
    print(f"place + cancel with {ENTRY_COUNTS[0]:6d} live orders        {low:8.0f} ns")
    print(f"place + cancel with {ENTRY_COUNTS[1]:6d} live orders        {high:8.0f} ns   "
          f"({high / low:.2f}x; target within 2x)")


def fixed_cost():
    """Construction plus launche() of a one-minute run (two steps) on one instrument with a day of history, from a
    file holding just that day, in a working directory of its own. With the engine's lines at Info the completion
    line is written and flushed too (to wherever stdout goes); at Error nothing is logged."""
    import pyarrow.ipc as ipc

    code = SWAPS[0]
    runs = 100 if QUICK else 300
    with tempfile.TemporaryDirectory() as root:
        os.chdir(root)
        path = write_candles(root, code, BEGIN_NS, 1442)
        for levels in ((LogLevel.Error, LogLevel.Error), (LogLevel.Info, LogLevel.Info)):
            constructions, launches, loads = [], [], []
            for _ in range(runs):
                started = time.perf_counter_ns()
                backtest = Backtest(Timed, None, "2024-01-02 00:00", "2024-01-02 00:01", [(code, 0, 0, 1)],
                                    history_size=1440, log_level=levels)
                built = time.perf_counter_ns()
                backtest.launche()
                ended = time.perf_counter_ns()
                constructions.append(built - started)
                launches.append(ended - built)
                loads.append(Timed.loaded - built)
            construction, launched, load = (median_of(x) / 1000 for x in (constructions, launches, loads))
            print(f"one-minute run, engine lines at {levels[0]!s:14s}: {construction + launched:7.1f} us "
                  f"(target <= 1000): construction {construction:6.1f}, launche {launched:6.1f} "
                  f"(loading up to the history hook {load:6.1f}, the two steps and the end {launched - load:6.1f})")
        reads = []
        for _ in range(runs):
            started = time.perf_counter_ns()
            ipc.open_file(str(path)).read_all()
            reads.append(time.perf_counter_ns() - started)
        print(f"  pyarrow.ipc.open_file(...).read_all() of the same file: {median_of(reads) / 1000:6.1f} us")


def main():
    with tempfile.TemporaryDirectory() as root:
        os.chdir(root)
        source = write_candles(root, SWAPS[0], BEGIN_NS, STEPS)
        for code in MEMBERS:
            if code != SWAPS[0]:
                candle_path(root, code).parent.mkdir(parents=True, exist_ok=True)
                shutil.copyfile(source, candle_path(root, code))
        stepping(root)
        os.chdir(tempfile.gettempdir())
    order_entry()
    fixed_cost()


if __name__ == "__main__":
    sys.exit(main())
