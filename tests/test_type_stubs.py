"""The type stubs installed beside zarn.__core, where stubtest (run by scripts/test) cannot look: it ignores class
attributes that exist only in a stub, so the enumeration member lists are compared here, and it cannot reach the
map and iterator classes, which are not module attributes."""
import ast
from pathlib import Path

import pytest

import zarn.__core as core
from zarn.__core import Codes

STUB_CLASSES = {
    node.name: node
    for node in ast.parse(Path(core.__file__).with_name("__core.pyi").read_text()).body
    if isinstance(node, ast.ClassDef)
}
ENUMERATIONS = [name for name in core.__all__ if hasattr(getattr(core, name), "members")]
UNLISTED = [
    "OrderMap", "OrderMapKeysIterable", "OrderMapValuesIterable", "OrderMapItemsIterable",
    "SymbolMap", "SymbolMapKeysIterable", "SymbolMapValuesIterable", "SymbolMapItemsIterable",
]


@pytest.mark.parametrize("name", ENUMERATIONS)
def test_enumeration_members_in_value_order(name):
    declared = [statement.target.id for statement in STUB_CLASSES[name].body
                if isinstance(statement, ast.AnnAssign)]
    assert declared == [str(member) for member in getattr(core, name).members()]


def test_unlisted_classes_are_the_public_type_check_only_ones():
    marked = {name for name, node in STUB_CLASSES.items()
              if not name.startswith("_") and any(getattr(d, "id", None) == "type_check_only"
                                                  for d in node.decorator_list)}
    assert marked == set(UNLISTED)


@pytest.fixture
def unlisted_types(make_backtest):
    symbols = make_backtest().context.symbols
    orders = symbols[Codes.BTC_SWAP].position.orders
    views = [symbols, symbols.keys(), symbols.values(), symbols.items(),
             orders, orders.keys(), orders.values(), orders.items()]
    return {type(view).__name__: type(view) for view in views}


def stub_methods(name):
    """Method name -> parameter names after self, as the stub declares them."""
    return {node.name: [arg.arg for arg in node.args.posonlyargs + node.args.args][1:]
            for node in STUB_CLASSES[name].body if isinstance(node, ast.FunctionDef)}


def runtime_methods(runtime_type):
    """Method name -> parameter names after self, from the built type's text signatures such as "($self, key, /)"."""
    return {name: [parameter for parameter in member.__text_signature__.strip("()").split(", ")[1:]
                   if parameter != "/"]
            for name, member in vars(runtime_type).items() if name not in ("__new__", "__doc__", "__module__")}


@pytest.mark.parametrize("name", UNLISTED)
def test_unlisted_class_methods_match_the_built_type(name, unlisted_types):
    assert stub_methods(name) == runtime_methods(unlisted_types[name])
