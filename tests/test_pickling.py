import concurrent.futures
import copy
import dataclasses
import datetime
import multiprocessing
import pickle
import subprocess
import sys
from decimal import Decimal

import pytest

import zarn
from zarn import (
    Account, Activity, Codes, Coins, Direction, Fill, Interval, LogLevel, Market, Mode, OrderStatus, Sample, Side,
    Summary, Timer,
)

ENUMERATIONS = [OrderStatus, Mode, Side, Direction, Market, Timer, Interval, LogLevel, Codes, Coins]
PROTOCOLS = range(pickle.HIGHEST_PROTOCOL + 1)
CST = datetime.timezone(datetime.timedelta(hours=8))


def every_member():
    return [(cls, getattr(cls, str(value))) for cls in ENUMERATIONS for value in cls.members()]


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_every_member_comes_back_from_pickle_as_the_member_itself(protocol):
    pairs = every_member()
    assert len(pairs) == 4 + 3 + 2 + 2 + 2 + 3 + 14 + 5 + 395 + 376
    for cls, member in pairs:
        assert pickle.loads(pickle.dumps(member, protocol)) is member


@pytest.mark.parametrize("copier", [copy.copy, copy.deepcopy, lambda value: pickle.loads(pickle.dumps(value))])
def test_an_instance_that_is_not_the_class_attribute_comes_back_as_the_class_attribute(copier):
    # members() makes new instances; a copy of one is the class attribute, which equals it.
    for cls in ENUMERATIONS:
        for fresh in cls.members():
            assert copier(fresh) is getattr(cls, str(fresh)) == fresh


def test_members_inside_containers_keep_their_identity():
    value = {Codes.BTC_SWAP: [Side.Buy, (Direction.Short, Coins.USDC)]}
    for copied in (copy.deepcopy(value), pickle.loads(pickle.dumps(value))):
        ((code, [side, (direction, coin)]),) = copied.items()
        assert (code, side, direction, coin) == (Codes.BTC_SWAP, Side.Buy, Direction.Short, Coins.USDC)
        assert code is Codes.BTC_SWAP and side is Side.Buy and direction is Direction.Short and coin is Coins.USDC


def results():
    """One of each toolkit result object, built the same way in this process and in a worker."""
    first = Sample(datetime.datetime(2024, 1, 1, tzinfo=CST), Decimal(2000), Decimal(2000), Decimal(1000),
                   Decimal(1000), Decimal(0))
    last = Sample(datetime.datetime(2024, 1, 1, 0, 3, tzinfo=CST), Decimal("1990.5"), Decimal("2007.91"),
                  Decimal("950"), Decimal("1040.5"), Decimal("0.1"))
    fill = Fill(first.time, "0192f0c0aa", Codes.BTC_SWAP, Direction.Short, Side.Sell, Decimal("0.5"),
                Decimal("42000.5"), Decimal("10.5"), None, Decimal("-3.25"), Decimal("1.5"), Decimal("42007"))
    activity = Activity(Codes.HYPE, 2, 1, 0, 1, 1, 0, Decimal(50), Decimal("0.02"), Decimal("0.0008"))
    summary = Summary(first, last, 4, Account.of([first.equity, last.equity]), Account.of([first.nav, last.nav]),
                      (activity,))
    return [first, fill, activity, summary]


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_toolkit_results_pickle_and_compare_equal(protocol):
    for result in results():
        assert pickle.loads(pickle.dumps(result, protocol)) == result
        assert copy.deepcopy(result) == result


def test_a_fill_becomes_a_dict_of_its_fields():
    fill = results()[1]
    fields = dataclasses.asdict(fill)
    assert fields == {"time": fill.time, "id": "0192f0c0aa", "code": Codes.BTC_SWAP, "direction": Direction.Short,
                      "side": Side.Sell, "size": Decimal("0.5"), "price": Decimal("42000.5"),
                      "fee": Decimal("10.5"), "remark": None, "pnl": Decimal("-3.25"), "held": Decimal("1.5"),
                      "entry": Decimal("42007"), "kind": "limit", "liquidation": False}
    assert fields["code"] is Codes.BTC_SWAP and fields["side"] is Side.Sell


def echo(value):
    """Runs in a worker process: hands back what it was given, with the same objects made there."""
    return value, results(), [Codes.BTC_SWAP, Coins.USDC, Timer.Daily]


def test_results_cross_to_a_fresh_worker_process_and_back():
    # A spawned worker is a new interpreter: it can only read the members if importing zarn registers them.
    context = multiprocessing.get_context("spawn")
    with concurrent.futures.ProcessPoolExecutor(1, mp_context=context) as pool:
        sent = [Side.Sell, results()]
        back, made, members = pool.submit(echo, sent).result()
    assert back == sent and made == results()
    assert back[0] is Side.Sell and made[1].code is Codes.BTC_SWAP and made[3].instruments[0].code is Codes.HYPE
    assert members[0] is Codes.BTC_SWAP and members[1] is Coins.USDC and members[2] is Timer.Daily


CLASSES = [getattr(zarn.__core, name) for name in zarn.__core.__all__]


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_the_core_classes_pickle_as_references_to_zarn(protocol):
    for cls in CLASSES:
        written = pickle.dumps(cls, protocol)
        assert pickle.loads(written) is cls
        assert b"zarn._pickling" in written and b"builtins" not in written


def test_the_core_classes_keep_their_names_and_share_one_class_of_their_own():
    kinds = {type(cls) for cls in CLASSES}
    assert len(kinds) == 1
    (kind,) = kinds
    assert (kind.__module__, kind.__name__) == ("builtins", "CoreClass") and issubclass(kind, type)
    assert all((cls.__module__, cls.__qualname__) == ("builtins", cls.__name__) for cls in CLASSES)
    with pytest.raises(TypeError):
        type("Sub", (kind,), {})


def test_a_class_of_the_core_that_zarn_does_not_export_is_refused_by_name():
    made = []
    zarn.Backtest(lambda: made.append(zarn.Strategy()) or made[0], None, "2024-01-01", "2024-01-02", [])
    symbols = type(made[0].context.symbols)
    with pytest.raises(pickle.PicklingError) as raised:
        pickle.dumps(symbols)
    assert str(raised.value) == "Can't pickle <class 'builtins.SymbolMap'>: zarn does not export it"


def test_a_spawned_process_reads_a_pickled_class_without_importing_zarn_first():
    written = pickle.dumps([Timer, Codes])
    code = "import pickle, sys; print(pickle.loads(sys.stdin.buffer.read()))"
    done = subprocess.run([sys.executable, "-c", code], input=written, capture_output=True)
    assert (done.stdout, done.stderr) == (b"[<class 'builtins.Timer'>, <class 'builtins.Codes'>]\n", b"")
