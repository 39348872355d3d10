"""A backtest nothing refers to any more is freed with its strategy and all the strategy keeps, even though the
strategy keeps its context and backtest; a context kept on its own keeps working."""

import ast
import datetime
import gc
import os
import subprocess
import sys
import weakref

import pytest

from footprint import footprint, start_every_pool_thread
from zarn import Strategy
from zarn.__core import Backtest, Codes, Direction, LogLevel, Side

BTC = Codes.BTC_SWAP
QUIET = (LogLevel.Warn, LogLevel.Warn)
HISTORY = 3


class StrategyFault(Exception):
    pass


class Trading(Strategy):
    """Buys at every minute and cancels every other order, so orders fill, rest and leave the map."""

    def __on_backtest_tick__(self):
        ok, order, _ = self.context.place_order(BTC, Direction.Long, Side.Buy, "0.01", "101")
        if self.context.time.minute % 2:
            self.context.cancel_order(BTC, order.id)


class KeepingBatch(Strategy):
    def __on_history_candle__(self, code, candles):
        self.candles = candles


class FailingInit(Strategy):
    def __on_init__(self, params):
        raise StrategyFault("init")


class FailingTick(Strategy):
    def __on_backtest_tick__(self):
        raise StrategyFault("tick")


def run_once(strategy_class, symbols=((BTC, 0, 0, 10),)):
    """Builds and runs one two-minute backtest; the strategy's own fault is expected and swallowed."""
    try:
        Backtest(strategy_class, None, "2024-01-01 00:00", "2024-01-01 00:01", list(symbols), history_size=HISTORY,
                 log_level=QUIET).launche()
    except StrategyFault:
        pass


@pytest.fixture
def btc_file(candle_files):
    candle_files.write(BTC, "2023-12-31 23:57", [100 + i for i in range(HISTORY + 2)])
    return candle_files


def growth_over_the_last_500(case):
    """Resident bytes and live objects gained over the second 500 of 1,000 backtests of the case."""
    strategy_class, symbols = CASES[case]
    start_every_pool_thread()
    footprint()  # the first list of every object moves the allocator's thresholds for blocks that size
    for _ in range(500):
        run_once(strategy_class, symbols)
    resident, objects = footprint()
    for _ in range(500):
        run_once(strategy_class, symbols)
    resident_after, objects_after = footprint()
    return resident_after - resident, objects_after - objects


CASES = {
    "bare": (Strategy, ()),
    "trading": (Trading, ((BTC, 0, 0, 10),)),
    "keeping its history batch": (KeepingBatch, ((BTC, 0, 0, 10),)),
    "failing at construction": (FailingInit, ((BTC, 0, 0, 10),)),
    "failing in launche": (FailingTick, ((BTC, 0, 0, 10),)),
}


@pytest.mark.parametrize("case", CASES)
def test_a_dropped_backtest_frees_its_strategy(btc_file, case):
    strategy_class, symbols = CASES[case]
    instances = []

    class Watched(strategy_class):
        def __init__(self):
            instances.append(weakref.ref(self))

    run_once(Watched, symbols)
    gc.collect()
    assert [instance() for instance in instances] == [None]


def printed_in_a_process_of_its_own(printed, root):
    """What a fresh interpreter working in `root` prints for `print(<printed>)`, this module imported as
    `test_memory`."""
    here = os.path.dirname(os.path.abspath(__file__))
    measure = f"import sys; sys.path.insert(0, {here!r}); import test_memory; print({printed})"
    done = subprocess.run([sys.executable, "-c", measure], cwd=root, capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    return done.stdout


@pytest.mark.parametrize("case", CASES)
def test_a_thousand_backtests_hold_memory_flat(btc_file, case):
    # In a process of their own: the rest of the suite's threads and heap would move the figures.
    printed = printed_in_a_process_of_its_own(f"*test_memory.growth_over_the_last_500({case!r})", btc_file.root)
    resident, objects = map(int, printed.split())
    assert resident < 1 << 20
    assert objects < 100


def test_rebinding_a_backtest_frees_the_previous_one_before_the_next_run_loads(btc_file):
    # As when re-running a notebook cell: `bt = Backtest(...)` again while the earlier backtest, which kept much
    # Arrow memory, has grown old enough that only a full collection would find it.
    import pyarrow as pa

    instances, seen_in_runs = [], []

    class Hoarding(Strategy):
        def __init__(self):
            self.hoard = pa.allocate_buffer(48 << 20)
            instances.append(weakref.ref(self))

        def __on_stop__(self):
            seen_in_runs.append([instance() is not None for instance in instances])

    for _ in range(3):
        bt = Backtest(Hoarding, None, "2024-01-01 00:00", "2024-01-01 00:01", [(BTC, 0, 0, 10)],
                      history_size=HISTORY, log_level=QUIET)
        bt.launche()
        gc.collect()  # what is alive now moves to the oldest generation, as a notebook's own work would move it
    del bt
    assert seen_in_runs == [[True], [False, True], [False, False, True]]


def rebinding_footprints(kind):
    """Resident bytes and tracked objects after rebinding `bt` to a new backtest and running it 20 and 200 times,
    as a notebook re-running its cell does, each run's strategy keeping about 5 MiB as `kind` says."""
    from sweep_workers import Keeping

    start_every_pool_thread()
    seen = []
    for run in range(1, 201):
        bt = Backtest(Keeping, {"kind": kind}, "2024-01-01 00:00", "2024-01-01 00:01", [(BTC, 0, 0, 10)],
                      history_size=HISTORY, log_level=QUIET)
        bt.launche()
        if run in (20, 200):
            with open("/proc/self/statm") as statm:
                seen.append((int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE"), len(gc.get_objects())))
    return seen


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads /proc")
@pytest.mark.parametrize("kind", ["list", "numpy", "arrow"])
def test_a_rebound_backtest_holds_memory_flat_over_200_runs_whatever_its_strategy_keeps(btc_file, kind):
    # The engine's rule alone frees each dropped backtest; the numpy arrays' heap blocks it frees are filled by the
    # next runs' arrays without resident memory growing, which the rule must see as growth all the same.
    printed = printed_in_a_process_of_its_own(f"test_memory.rebinding_footprints({kind!r})", btc_file.root)
    (resident, objects), (resident_after, objects_after) = ast.literal_eval(printed)
    assert resident_after - resident < 16 << 20
    assert objects_after - objects < 1000


def construction_with_a_failing_collection():
    """What `Backtest(...)` raises in a process whose gc.collect raises, when 24 MiB held since the process's first
    backtest make it collect."""
    run_once(Strategy)
    held = b"\1" * (24 << 20)  # written, so resident
    made = []

    class Counted(Strategy):
        def __init__(self):
            made.append(self)

    def failing(generation=2):
        raise StrategyFault(f"no collection of generation {generation}")

    gc.collect = failing
    try:
        Backtest(Counted, None, "2024-01-01 00:00", "2024-01-01 00:01", [(BTC, 0, 0, 10)], history_size=HISTORY,
                 log_level=QUIET)
    except StrategyFault as error:
        return f"StrategyFault: {error}; strategies made: {len(made)}; held {len(held) >> 20} MiB"
    return "made"


def test_a_failing_collection_before_construction_reaches_the_caller_unchanged(btc_file):
    printed = printed_in_a_process_of_its_own("test_memory.construction_with_a_failing_collection()", btc_file.root)
    assert printed.strip() == "StrategyFault: no collection of generation 1; strategies made: 0; held 24 MiB"


YEAR_OF_BATCH_ROWS = 800_000  # about 37 MiB of candles
FIRST_MINUTE = datetime.datetime(2023, 1, 1, tzinfo=datetime.timezone(datetime.timedelta(hours=8)))


def rerun_keeping_the_batch():
    """Which strategy instances are alive at the stop of each of three runs rebinding `bt`, each run's strategy
    keeping its history batch of every row of the file."""
    instances, seen_in_runs = [], []

    class KeepingItsBatch(KeepingBatch):
        def __init__(self):
            instances.append(weakref.ref(self))

        def __on_stop__(self):
            seen_in_runs.append([instance() is not None for instance in instances])

    end = FIRST_MINUTE + datetime.timedelta(minutes=YEAR_OF_BATCH_ROWS - 1)
    for _ in range(3):
        bt = Backtest(KeepingItsBatch, None, f"{end - datetime.timedelta(minutes=1):%Y-%m-%d %H:%M}",
                      f"{end:%Y-%m-%d %H:%M}", [(BTC, 0, 0, 10)], history_size=YEAR_OF_BATCH_ROWS - 2,
                      log_level=QUIET)
        bt.launche()
        gc.collect()
    return seen_in_runs


def test_candles_kept_by_a_rebound_backtest_count_towards_the_collection_before_the_next_run(candle_files):
    # As above, with the weight in the history batch each run's strategy keeps. In a process of its own: what
    # earlier tests held when the engine last collected would move the point where it collects again.
    import numpy as np
    import pyarrow as pa

    rows = YEAR_OF_BATCH_ROWS
    times = np.arange(rows, dtype=np.int64) * 60 * 10**9 + int(FIRST_MINUTE.timestamp()) * 10**9
    prices = pa.array(np.full(rows, 100.0))
    table = pa.table([pa.array(times, pa.timestamp("ns", tz="Asia/Shanghai")), prices, prices, prices, prices,
                      prices, pa.array(np.ones(rows, dtype=bool))],
                     names=["time", "open", "high", "low", "close", "volume", "finish"])
    candle_files.write(BTC, None, None, table=table)
    printed = printed_in_a_process_of_its_own("test_memory.rerun_keeping_the_batch()", candle_files.root)
    assert printed.strip() == "[[True], [False, True], [False, False, True]]"


def test_a_context_kept_alone_still_shows_its_figures_and_trades(btc_file):
    kept = []

    class Keeper(Trading):
        def __on_inject_context__(self, context):
            super().__on_inject_context__(context)
            kept.append(context)

    run_once(Keeper)
    gc.collect()
    (context,) = kept
    assert context.cash.total == 1000
    assert len(context.symbols[BTC].position.orders) == 1  # the last minute's buy, resting
    assert context.place_order(BTC, Direction.Long, Side.Buy, "0.01", "50")[0] is True
    assert len(context.symbols[BTC].position.orders) == 2


def test_views_kept_alone_outlive_their_backtest(btc_file):
    kept = {}

    class Keeper(Trading):
        def __on_history_candle__(self, code, candles):
            kept["candles"] = candles

        def __on_stop__(self):
            kept["symbol"] = self.context.symbols[BTC]
            kept["orders"] = kept["symbol"].position.orders
            kept["order"] = next(iter(kept["orders"].values()))
            kept["margin"] = self.context.margin

    run_once(Keeper)
    gc.collect()
    assert kept["candles"].column(1).to_pylist() == [100.0 + i for i in range(HISTORY + 2)]
    assert (kept["symbol"].code, kept["symbol"].last_price) == (BTC, 104)
    assert list(kept["orders"]) == [kept["order"].id] and kept["order"].price == 101
    assert kept["margin"].total == 1000 and kept["margin"].frozen > 0
