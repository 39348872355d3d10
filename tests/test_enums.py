import operator
import os
import subprocess
import sys

import pytest

from zarn.__core import Codes, Coins, Direction, Interval, LogLevel, Market, Mode, OrderStatus, Side, Timer

MEMBERS = {
    Mode: ["Backtest", "Sandbox", "Mainnet"],
    Side: ["Buy", "Sell"],
    Direction: ["Long", "Short"],
    OrderStatus: ["New", "Pending", "Complete", "Cancel"],
    Market: ["Spot", "Swap"],
    Timer: ["Daily", "Hourly", "Minutely"],
    Interval: ["Min", "Min3", "Min5", "Min15", "Min30", "Hour", "Hour2", "Hour4", "Hour8", "Hour12", "Day", "Day3",
               "Week", "Month"],
    LogLevel: ["Trace", "Debug", "Info", "Warn", "Error"],
}
ALL_ENUMS = list(MEMBERS) + [Codes, Coins]


@pytest.mark.parametrize("cls", MEMBERS)
def test_members_in_value_order_with_text_forms(cls):
    members = cls.members()
    assert [str(m) for m in members] == MEMBERS[cls]
    assert [int(m) for m in members] == list(range(len(MEMBERS[cls])))
    for value, name in enumerate(MEMBERS[cls]):
        attribute = getattr(cls, name)
        assert type(attribute) is cls
        assert repr(attribute) == f"{cls.__name__}.{name}"
        assert f"{attribute}" == format(attribute, "") == name
        assert int(attribute) == value


@pytest.mark.parametrize("cls", ALL_ENUMS)
def test_class_attributes_are_created_once_and_members_are_new(cls):
    first = cls.members()[0]
    name = str(first)
    assert getattr(cls, name) is getattr(cls, name)
    assert first is not getattr(cls, name)
    assert first == getattr(cls, name)
    again = cls.members()
    assert again is not cls.members() and again == cls.members()


def siphash13_of_int(values):
    """Hashes computed by CPython's own siphash13 (zero key under PYTHONHASHSEED=0) over 8 little-endian bytes."""
    code = "import sys; print([hash(v.to_bytes(8, 'little', signed=True)) for v in %r])" % (values,)
    env = dict(os.environ, PYTHONHASHSEED="0")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, check=True).stdout
    return [(-2 if h == -1 else h) for h in eval(out)]


def test_hash_is_siphash13_of_the_value_and_differs_from_int_hash():
    assert sys.hash_info.algorithm == "siphash13"
    values = [0, 1, 2, 3, 13, 213, 214, 375, 394]
    expected = siphash13_of_int(values)
    members = [Side.Buy, Side.Sell, Timer.Minutely, OrderStatus.Cancel, Interval.Month, Codes.UPHL, Codes.BTC_SWAP,
               Coins.WUSDN, Codes.MON_SWAP]
    assert [hash(m) for m in members] == expected
    assert hash(Side.Buy) != hash(0)


def test_enum_key_is_not_found_by_its_int():
    with pytest.raises(KeyError):
        {0: "zero"}[Side.Buy]
    assert len({Side.Buy, Side.members()[0]}) == 1


@pytest.mark.parametrize(
    "left, op, right, expected",
    [
        (Side.Sell, operator.eq, 1, True),
        (Side.Sell, operator.eq, True, True),
        (OrderStatus.New, operator.lt, 2, True),
        (Side.Buy, operator.eq, 0, True),
        (Side.Sell, operator.gt, 0, True),
        (Side.Sell, operator.eq, 1.0, False),
        (Side.Sell, operator.eq, 2**70, False),
        (Side.Sell, operator.ne, 2**70, True),
        (Side.Buy, operator.eq, Direction.Long, False),
        (Side.Buy, operator.ne, Direction.Long, True),
        (Side.Buy, operator.eq, "Buy", False),
        (Timer.Daily, operator.lt, Timer.Minutely, True),
        (LogLevel.Warn, operator.gt, LogLevel.Info, True),
        (LogLevel.Error, operator.eq, 4, True),
        (Codes.BTC_SWAP, operator.ge, Codes.UPHL, True),
        (1, operator.eq, Side.Sell, True),
        (3, operator.gt, OrderStatus.Complete, True),
    ],
)
def test_rich_comparison(left, op, right, expected):
    assert op(left, right) is expected


class Indexable:
    def __index__(self):
        return 1


@pytest.mark.parametrize("other", [Direction.Long, 1.0, "x", 2**70, None])
def test_ordering_against_unsupported_objects_raises(other):
    with pytest.raises(TypeError):
        Side.Buy < other


def test_objects_with_index_compare_by_value():
    assert Side.Sell == Indexable()
    assert Side.Buy < Indexable()


def test_no_index_no_iteration_and_always_truthy():
    with pytest.raises(TypeError):
        operator.index(Side.Sell)
    with pytest.raises(TypeError):
        [0, 1][Side.Sell]
    with pytest.raises(TypeError):
        list(Side)
    assert bool(Side.Buy) is True and int(Side.Buy) == 0


@pytest.mark.parametrize("cls, count", [(Interval, 14), (Codes, 395), (Coins, 376), (Mode, 3)])
def test_member_counts(cls, count):
    assert len(cls.members()) == count
