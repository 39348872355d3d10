"""What `import zarn` loads: the engine, with each toolkit name loaded from its sub-package at first use; and that
the sub-packages' modules, imported first, leave the package's names the functions."""

import importlib
import os
import shutil
import subprocess
import sys
import textwrap

import pytest

import zarn

# What the engine alone does not need; typing, imported for annotations alone, would be a third of the import.
UNNEEDED = ["pyarrow", "numpy", "pandas", "bokeh", "matplotlib", "tqdm", "distributed", "typing"]


def run_python(code, **env):
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                          env={**os.environ, **env})
    assert done.returncode == 0, done.stderr
    return done.stdout.split("\n")[:-1]


def test_importing_zarn_loads_the_engine_and_no_other_library_nor_toolkit_module():
    loaded = run_python(f"""
        import sys
        import zarn
        print(sorted(name for name in {UNNEEDED!r} if name in sys.modules))
        print(sorted(name for name in sys.modules if name.startswith("zarn.")))
        print(zarn.Backtest.__name__, zarn.Strategy.__name__)
        """)
    assert loaded == ["[]", "['zarn.__core', 'zarn._pickling', 'zarn.strategy', 'zarn.strategy.base']",
                      "Backtest Strategy"]


def test_every_public_name_is_eager_or_loaded_from_its_sub_package():
    eager = [*zarn.__core.__all__, "Strategy"]
    subpackages = ["data", "results", "reporting", "research"]
    offered = {name: sub for sub in subpackages for name in importlib.import_module(f"zarn.{sub}").__all__}
    assert sorted(zarn.__all__) == sorted(eager + list(offered))
    for name, sub in offered.items():
        assert getattr(zarn, name) is getattr(importlib.import_module(f"zarn.{sub}"), name), name
    assert set(zarn.__all__) <= set(dir(zarn))


@pytest.mark.parametrize("first", ["import {module}", "from {module} import {name}", "zarn.{name}"])
def test_the_modules_of_the_functions_leave_the_package_names_the_functions(first):
    shown = run_python(f"""
        import zarn
        modules = {{"sweep": "zarn.research.parameter_sweep", "stats": "zarn.results.sheet",
                    "report": "zarn.reporting.html", "data_range": "zarn.data.ranges"}}
        for name, module in modules.items():
            exec("{first}".format(name=name, module=module))
        import zarn.research.parameter_sweep as imported
        print([type(getattr(zarn, name)).__name__ for name in modules], type(imported).__name__)
        """)
    assert shown == ["['function', 'function', 'function', 'function'] module"]


def test_a_name_the_package_lacks_raises_attribute_error():
    with pytest.raises(AttributeError, match="^module 'zarn' has no attribute 'sweeep'$"):
        zarn.sweeep  # noqa: B018


def test_installed_apart_from_pyarrow_the_engine_takes_the_arrow_library_pyarrow_loads(tmp_path):
    # The copy's core cannot find Arrow beside it, as the installed one does in site-packages. The copy comes first
    # on the path; the entries after it stay, as a sanitizer run needs its start-up module from them.
    shutil.copytree(os.path.dirname(zarn.__file__), tmp_path / "zarn", ignore=shutil.ignore_patterns("__pycache__"))
    shown = run_python("""
        import sys
        import zarn
        print(zarn.__file__)
        backtest = zarn.Backtest(zarn.Strategy, None, "2024-01-01 00:00", "2024-01-01 00:01", [])
        print("pyarrow" in sys.modules, type(backtest).__name__)
        """, PYTHONPATH=os.pathsep.join(filter(None, [str(tmp_path), os.environ.get("PYTHONPATH")])),
        LD_LIBRARY_PATH="")
    assert shown == [str(tmp_path / "zarn" / "__init__.py"), "True Backtest"]
