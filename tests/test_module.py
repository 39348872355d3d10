import importlib
import subprocess
import sys
import textwrap
import weakref

import pytest

import zarn
import zarn.__core as core

CLASSES = [
    "LogLevel", "Mode", "Market", "Direction", "Side", "OrderStatus", "Interval", "Timer", "Coins", "Codes",
    "Volume", "Order", "DirectionPosition", "Position", "Candle", "FundingRate", "Symbol", "Context", "Backtest",
]
ENUMS = CLASSES[:10]


def test_all_lists_the_classes_in_registration_order():
    assert core.__all__ == CLASSES


def test_public_names_are_exactly_the_classes():
    assert sorted(name for name in vars(core) if not name.startswith("__")) == sorted(CLASSES)


def test_star_import_binds_exactly_all():
    namespace = {}
    exec("from zarn.__core import *", namespace)
    assert sorted(k for k in namespace if k != "__builtins__") == sorted(CLASSES)
    assert zarn.__all__[:len(CLASSES)] == CLASSES


def test_reimport_and_reload_yield_the_same_module():
    first = sys.modules["zarn.__core"]
    del sys.modules["zarn.__core"]
    again = importlib.import_module("zarn.__core")
    assert again is first
    assert importlib.reload(again) is first
    assert again.Side is first.Side


@pytest.mark.parametrize("name", CLASSES)
def test_class_identity_and_flags(name):
    cls = getattr(core, name)
    assert cls.__module__ == "builtins"
    assert cls.__name__ == name
    assert cls.__qualname__ == name
    assert repr(cls) == f"<class 'builtins.{name}'>"
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    if name != "Backtest":
        with pytest.raises(TypeError) as error:
            cls()
        assert str(error.value) == f"No constructor defined for {name}"


def test_class_statement_with_enum_base_fails():
    with pytest.raises(TypeError):
        class Derived(core.Side):  # noqa: F841
            pass


@pytest.mark.parametrize("name", ENUMS)
def test_enum_instances_have_no_dict_or_weakref(name):
    member = getattr(core, name).members()[0]
    with pytest.raises(AttributeError):
        member.anything = 1
    with pytest.raises(TypeError):
        weakref.ref(member)


def test_classes_are_immutable():
    with pytest.raises(TypeError):
        core.Side.Buy = 3
    assert core.Side.Buy == 0


@pytest.mark.parametrize(
    "function, signature",
    [
        (core.Side.members, "()"),
        (core.Codes.members, "()"),
        (core.Codes.BTC_SWAP.code, "($self)"),
        (core.Coins.USDC.decimals, "($self)"),
        (core.Context.new_id, "()"),
        (core.Context.str_to_time, "(s)"),
        (core.Context.time_to_str, "(t, fmt)"),
        (core.Context.nanos_to_time, "(nanos)"),
        (core.Context.millis_to_time, "(millis)"),
    ],
)
def test_methods_carry_only_their_signature(function, signature):
    assert function.__text_signature__ == signature
    assert function.__doc__ is None


@pytest.mark.parametrize("cls, prop", [
    (core.Volume, "total"), (core.Volume, "avail"), (core.Volume, "frozen"),
    (core.Candle, "time"), (core.Candle, "open"), (core.Candle, "finish"),
    (core.FundingRate, "code"), (core.FundingRate, "rate"), (core.FundingRate, "update_time"),
])
def test_properties_have_no_docs(cls, prop):
    assert getattr(cls, prop).__doc__ is None


def test_record_classes_expose_exactly_their_properties():
    def props(cls):
        return sorted(k for k, v in vars(cls).items() if type(v).__name__ == "getset_descriptor")
    assert props(core.Volume) == ["avail", "frozen", "total"]
    assert props(core.Candle) == sorted(["time", "open", "high", "low", "close", "volume", "finish"])
    assert props(core.FundingRate) == sorted(["code", "rate", "min", "max", "time", "next_time", "update_time"])


def test_import_from_a_sub_interpreter_fails_without_harming_the_first():
    script = textwrap.dedent(
        """
        import _xxsubinterpreters as interpreters
        import zarn.__core as core
        interp = interpreters.create(isolated=False)
        # Load the extension file directly: pyarrow itself refuses sub-interpreters before ours would be asked.
        load = (
            "import importlib.util as u; "
            f"s = u.spec_from_file_location('zarn.__core', {core.__file__!r}); u.module_from_spec(s)"
        )
        try:
            interpreters.run_string(interp, load)
        except Exception as error:
            print(type(error).__name__, error)
        print(core.Side.Sell)
        """
    )
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert "does not support sub-interpreters" in result.stdout + result.stderr
    assert result.stdout.strip().endswith("Sell")
