"""The pieces of a sweep that need no backtest: the parameter sets of a grid, the ranking of scores, the result
table's columns and the local pool's size."""

import decimal
import os
import subprocess
import sys

import pyarrow as pa
import pytest

from zarn import Codes
from zarn.research.grid import parameter_sets
from zarn.research.objective import Objective, ranked
from zarn.research.pool import usable_cores
from zarn.research.start_order import start_order
from zarn.research.table import sweep_table
from zarn.research.worker import Outcome


@pytest.mark.parametrize("grid, constraint, expected", [
    ({"a": [1, 2], "b": ("x", "y")}, None, [{"a": 1, "b": "x"}, {"a": 1, "b": "y"}, {"a": 2, "b": "x"},
                                            {"a": 2, "b": "y"}]),
    ({"a": range(3), "b": [7]}, lambda p: p["a"] != 1, [{"a": 0, "b": 7}, {"a": 2, "b": 7}]),
    ([{"a": 1}, {"a": 2, "b": 3}], None, [{"a": 1}, {"a": 2, "b": 3}]),
    ((params for params in [{"a": 5}]), None, [{"a": 5}]),
])
def test_a_grid_gives_its_parameter_sets_in_order(grid, constraint, expected):
    assert parameter_sets(grid, constraint) == expected


def test_the_constraint_sees_a_copy_it_cannot_change_the_run_with():
    def meddles(params):
        params["a"] = 99
        return True

    assert parameter_sets({"a": [1]}, meddles) == [{"a": 1}]


@pytest.mark.parametrize("grid, constraint, error, message", [
    (5, None, TypeError, "grid must be a mapping of parameter names to lists of values, or an iterable of "
                         "parameter dicts, not int"),
    ("ab", None, TypeError, "grid must be a mapping of parameter names to lists of values, or an iterable of "
                            "parameter dicts, not str"),
    ({"a": 3}, None, TypeError, "grid['a'] must be a list of values, not int"),
    ({"a": "xyz"}, None, TypeError, "grid['a'] must be a list of values, not str"),
    ({1: [2]}, None, TypeError, "parameter names must be str, not int (1)"),
    ([{"a": 1}, (1, 2)], None, TypeError, "grid item 1 must be a dict of parameters, not tuple"),
    ([{"error": 1}], None, ValueError, "the parameter name 'error' is taken by a column of the result table; "
                                       "rename it"),
    ({"run_seconds": [1]}, None, ValueError, "the parameter name 'run_seconds' is taken by a column of the result "
                                             "table; rename it"),
    ({"a": [1], "b": []}, None, ValueError, "the grid has no parameter sets"),
    ([], None, ValueError, "the grid has no parameter sets"),
    ({"a": [1, 2, 3]}, lambda p: False, ValueError, "the constraint refused every one of the 3 parameter sets"),
])
def test_a_grid_that_cannot_be_run_is_refused(grid, constraint, error, message):
    with pytest.raises(error) as raised:
        parameter_sets(grid, constraint)
    assert raised.value.args[0] == message


@pytest.mark.parametrize("scores, order", [
    ([1.0, 3.0, 2.0], [1, 2, 0]),
    ([2, None, 2, 5], [3, 0, 2, 1]),  # ties keep their order; no score goes last
    ([None, None], [0, 1]),
    ([decimal.Decimal("0.1"), decimal.Decimal("-1")], [0, 1]),
])
def test_rows_rank_from_the_highest_score_down(scores, order):
    assert ranked(scores) == order


@pytest.mark.parametrize("maximize, sheets, scores, best", [
    ("r", [{"r": 1.0}, None, {"r": float("nan")}, {"r": 4.0}], [1.0, None, None, 4.0], 4.0),
    (lambda sheet: -sheet["r"], [{"r": 1.0}, {"r": 4.0}], [-1.0, -4.0], -1.0),
    ("r", [{"r": decimal.Decimal("NaN")}, {"r": None}], [None, None], None),
])
def test_each_sheet_is_scored_and_the_best_kept(maximize, sheets, scores, best):
    objective = Objective(maximize)
    assert [objective.score(sheet) for sheet in sheets] == scores
    assert objective.best == best


def test_the_objective_names_itself_after_the_statistic_or_the_function():
    def sharpe_over_drawdown(sheet):
        return 0

    assert (Objective("sharpe").label, Objective("sharpe").is_column) == ("sharpe", True)
    assert (Objective(sharpe_over_drawdown).label, Objective(sharpe_over_drawdown).is_column) == (
        "sharpe_over_drawdown", False)


def test_maximize_must_be_a_name_or_a_function():
    with pytest.raises(TypeError) as raised:
        Objective(3)
    assert str(raised.value) == "maximize must be a statistic's name or a function of the statistics sheet, not int"


def test_a_statistic_the_sheet_lacks_is_refused_with_the_names_it_has():
    with pytest.raises(KeyError) as raised:
        Objective("sharp").check({"sharpe": 1.0, "sortino": 2.0})
    assert raised.value.args[0] == "maximize: the statistics sheet has no 'sharp' (it has 'sharpe', 'sortino')"


def test_the_table_has_the_parameters_the_statistics_the_run_time_and_the_error():
    table = sweep_table(
        [{"fast": 5, "code": Codes.BTC_SWAP}, {"fast": 7, "code": Codes.ETH_SWAP, "extra": 1.5}],
        [Outcome({"return": decimal.Decimal("0.25"), "trades": 3}, None, 1.5),
         Outcome(None, "ValueError: no", None)],
        [2.0, None],
    )
    assert table.column_names == ["fast", "code", "extra", "objective", "return", "trades", "run_seconds", "error"]
    assert table.to_pydict() == {
        "fast": [5, 7], "code": ["BTC_SWAP", "ETH_SWAP"], "extra": [None, 1.5], "objective": [2.0, None],
        "return": [decimal.Decimal("0.25"), None], "trades": [3, None], "run_seconds": [1.5, None],
        "error": [None, "ValueError: no"],
    }
    assert table.schema.field("run_seconds").type == pa.float64()
    assert table.schema.field("error").type == pa.string()


def test_readying_the_conversions_loads_what_pyarrow_loads_at_its_first():
    code = ("import sys; from zarn.research.table import ready_conversions; loaded = 'pandas' in sys.modules; "
            "ready_conversions(); print(loaded, 'pandas' in sys.modules)")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert (done.stdout, done.stderr) == ("False True\n", "")


def test_the_local_pool_has_a_worker_per_core_this_process_may_use():
    assert usable_cores() == len(os.sched_getaffinity(0))


EARLIER = pa.table({"a": [1, 2, 3], "code": ["BTC_SWAP", "BTC_SWAP", "ETH_SWAP"], "run_seconds": [0.5, 2.0, None]})


@pytest.mark.parametrize("cost, order", [
    (None, [0, 1, 2, 3]),
    (lambda params: params["a"], [2, 1, 3, 0]),  # ties keep the grid's order
    (lambda params: -params["a"], [0, 1, 3, 2]),
    # Matched on the parameters as the table holds them (a member as its text); unknown and failed runs first.
    (EARLIER, [2, 3, 1, 0]),
])
def test_runs_start_from_the_costliest_down(cost, order):
    param_sets = [{"a": 1, "code": Codes.BTC_SWAP}, {"a": 2, "code": Codes.BTC_SWAP}, {"a": 3, "code": Codes.ETH_SWAP},
                  {"a": 2, "code": Codes.ETH_SWAP}]
    assert start_order(param_sets, cost) == order


@pytest.mark.parametrize("cost, error, message", [
    ("slow", TypeError, "cost must be a function of the parameters or an earlier sweep's table, not str"),
    (EARLIER.drop_columns(["code"]), ValueError, "cost: the earlier sweep's table has no column 'code'"),
    (EARLIER.drop_columns(["run_seconds"]), ValueError, "cost: the earlier sweep's table has no column 'run_seconds'"),
])
def test_a_cost_that_cannot_order_the_runs_is_refused(cost, error, message):
    with pytest.raises(error) as raised:
        start_order([{"a": 1, "code": Codes.BTC_SWAP}], cost)
    assert str(raised.value) == message
