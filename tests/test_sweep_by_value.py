"""Strategies the workers cannot import by name travel by value: a class defined in a notebook (executed by a
Jupyter kernel), in a script read from standard input, or inside a function sweeps through the default pool and
a Dask cluster, and the core's classes it uses travel as references to zarn."""

import concurrent.futures
import json
import pickle
import subprocess
import sys
import textwrap
import types

import pytest

import zarn
from zarn import Codes, Direction, Side, Strategy, Timer, sweep
from zarn._pickling import dumps_by_value
from zarn.data.sample import write_sample_data

BEGIN, END = "2024-01-01 00:00", "2024-01-01 02:00"
GRID = {"entry": [5, 30], "hold": [10, 60]}
SYMBOLS = [(Codes.BTC_SWAP, "0.00035", "0.0001", 10)]

# The strategy as a user types it into a notebook cell or a script: it uses the core's classes by bare name and
# a helper function of its own module.
STRATEGY = '''
from zarn import Codes, Direction, Side, Strategy, Timer, sweep

BTC = Codes.BTC_SWAP


def limit(price, side):
    return price * 2 if side == Side.Buy else price / 2


class EnterAndHold(Strategy):
    def __on_init__(self, params):
        super().__on_init__(params)
        self.minutes = 0

    def __on_timer__(self, timer):
        if timer != Timer.Minutely:
            return
        self.minutes += 1
        price = self.context.symbols[BTC].last_price
        if self.minutes == self.params["entry"]:
            self.context.place_order(BTC, Direction.Long, Side.Buy, "0.01", limit(price, Side.Buy))
        elif self.minutes == self.params["entry"] + self.params["hold"]:
            self.context.place_order(BTC, Direction.Long, Side.Sell, "0.01", limit(price, Side.Sell))
'''


def sweep_call(executor="None"):
    return (f"sweep(EnterAndHold, {GRID!r}, begin={BEGIN!r}, end={END!r}, symbols=[(BTC, '0.00035', '0.0001', 10)], "
            f"workdir=WORKDIR, progress=False, executor={executor})")


def columns(table_name):
    return f"{{'error': {table_name}.column('error').to_pylist(), 'return_pct': {table_name}.column('return_pct').to_pylist()}}"


@pytest.fixture(scope="module")
def workdir(tmp_path_factory):
    directory = tmp_path_factory.mktemp("by-value")
    write_sample_data(directory, begin=BEGIN, end=END)
    return directory


@pytest.fixture(scope="module")
def expected(workdir):
    """The sweep's columns for the same strategy defined in an importable module."""
    namespace = {"__name__": "by_value_reference"}
    exec(STRATEGY, namespace)
    with concurrent.futures.ThreadPoolExecutor(1) as executor:
        table = sweep(namespace["EnterAndHold"], GRID, begin=BEGIN, end=END, symbols=SYMBOLS, workdir=workdir,
                      progress=False, executor=executor)
    found = {"error": table.column("error").to_pylist(), "return_pct": table.column("return_pct").to_pylist()}
    assert found["error"] == [None] * 4 and len(set(found["return_pct"])) > 1
    return found


def test_a_strategy_defined_in_a_notebook_sweeps_on_the_default_pool_and_a_dask_cluster(workdir, expected):
    nbformat = pytest.importorskip("nbformat")
    nbclient = pytest.importorskip("nbclient")
    pytest.importorskip("distributed")
    cells = [
        STRATEGY + f"\nWORKDIR = {str(workdir)!r}",
        f"local = {sweep_call()}",
        "from distributed import Client, LocalCluster\n"
        "with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=':0',\n"
        "                  silence_logs=40) as cluster, Client(cluster) as client:\n"
        f"    remote = {sweep_call('client.get_executor()')}",
        f"import json\nprint(json.dumps({{'local': {columns('local')}, 'remote': {columns('remote')}}}))",
    ]
    notebook = nbformat.v4.new_notebook(cells=[nbformat.v4.new_code_cell(source) for source in cells])
    nbclient.NotebookClient(notebook, timeout=120, kernel_name="python3").execute()
    printed = json.loads(notebook.cells[-1].outputs[0]["text"])
    assert printed == {"local": expected, "remote": expected}


def test_a_script_read_from_standard_input_sweeps_on_the_default_pool(workdir, expected):
    script = STRATEGY + textwrap.dedent(f"""
        import json
        WORKDIR = {str(workdir)!r}
        table = {sweep_call()}
        print(json.dumps({columns('table')}))
    """)
    done = subprocess.run([sys.executable, "-"], input=script, capture_output=True, text=True, timeout=120,
                          cwd=workdir)
    assert done.returncode == 0, done.stderr
    assert json.loads(done.stdout) == expected


def test_a_strategy_from_a_module_the_workers_lack_sweeps_on_the_default_pool(workdir, expected):
    namespace = {"__name__": "__main__"}
    exec(STRATEGY, namespace)
    table = sweep(namespace["EnterAndHold"], GRID, begin=BEGIN, end=END, symbols=SYMBOLS, workdir=workdir,
                  progress=False)
    assert {"error": table.column("error").to_pylist(), "return_pct": table.column("return_pct").to_pylist()} == \
        expected


def test_the_core_classes_travel_as_references_to_zarn():
    for name in zarn.__core.__all__:
        cls = getattr(zarn, name)
        assert pickle.loads(dumps_by_value(cls)) is cls, name


def test_a_class_by_value_keeps_the_core_classes_and_members_it_holds():
    def defined_here():
        class Holder(Strategy):
            kinds = (Timer, Side, Direction)
            default = Codes.BTC_SWAP

        return Holder

    loaded = pickle.loads(dumps_by_value(defined_here()))
    assert loaded.kinds == (Timer, Side, Direction) and loaded.kinds[0] is Timer
    assert loaded.default is Codes.BTC_SWAP and issubclass(loaded, Strategy)


def test_without_cloudpickle_a_class_by_value_asks_for_the_extra(monkeypatch):
    monkeypatch.setitem(sys.modules, "cloudpickle", None)
    with pytest.raises(ImportError) as raised:
        dumps_by_value(type("Typed", (Strategy,), {"__module__": "__main__"}))
    assert str(raised.value) == ("sending a class defined in a notebook or an interactive session to worker "
                                 "processes needs cloudpickle: pip install 'zarn[sweep]'")


class InAScript(Strategy):
    pass


@pytest.mark.parametrize("main_file, local, by_value", [
    (__file__, True, False),  # the local pool's workers run the script file again and find the class there
    (__file__, False, True),  # an executor's workers do not
    ("<stdin>", True, True),
])
def test_a_class_of_the_main_module_travels_by_name_only_where_the_workers_run_it_again(monkeypatch, main_file,
                                                                                       local, by_value):
    from zarn.research.shipping import ByValue, shipped

    main = types.ModuleType("__main__")
    main.__file__, main.InAScript = main_file, InAScript
    monkeypatch.setitem(sys.modules, "__main__", main)
    monkeypatch.setattr(InAScript, "__module__", "__main__")
    assert isinstance(shipped(InAScript, local), ByValue) is by_value
