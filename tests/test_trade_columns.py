import math

import pyarrow as pa
import pytest

import results_run
from results_run import BTC, ETH, HYPE
from zarn import Direction, Side
from zarn.results.exact_columns import exact_column, floats, texts
from zarn.results.fill_columns import fill_columns
from zarn.results.trade_columns import _columns, _from_trades
from zarn.results.trades import trades

# The plan of results_run sells part of the spot coins held, whose cost then takes 80 digits: no decimal128
# holds it. Selling only whole holdings keeps every figure within 38 digits.
WHOLE_SALES = {**results_run.PLAN, 6: [(BTC, Direction.Long, Side.Buy, "0.02")]}


def same_floats(a, b):
    return len(a) == len(b) and all(x == y or (x is None and y is None) or (math.isnan(x) and math.isnan(y))
                                    or (x == 0 and y == 0 and math.copysign(1, x) == math.copysign(1, y))
                                    for x, y in zip(a, b))


@pytest.mark.parametrize("plan, end, fits", [
    (results_run.PLAN, "2024-01-01 03:44", False),
    (WHOLE_SALES, "2024-01-01 03:44", True),  # every side still open at the end
    (WHOLE_SALES, "2024-01-01 03:40", True),  # the spot pair flat at the end
])
def test_trades_worked_out_column_wide_equal_those_built_fill_by_fill(candle_files, monkeypatch, plan, end, fits):
    monkeypatch.setattr(results_run, "PLAN", plan)
    recording = results_run.run(candle_files, end=end).recording()
    by_fill = _from_trades(recording, trades(recording))
    column_wide = _columns(recording)
    assert (column_wide is not None) == fits
    if column_wide is None:
        return
    assert (column_wide.codes, column_wide.directions) == (by_fill.codes, by_fill.directions)
    assert column_wide.entry.equals(by_fill.entry) and column_wide.exit.equals(by_fill.exit)
    for name, values in by_fill.number.items():
        assert same_floats(column_wide.number[name].to_pylist(), values.to_pylist()), name
    for name, values in by_fill.exact.items():
        assert column_wide.exact[name].equals(values), name
    # The same Decimals, down to the digits they are written with.
    assert repr((column_wide.fees, column_wide.net_by_code)) == repr((by_fill.fees, by_fill.net_by_code))


@pytest.mark.parametrize("plan, fits", [(results_run.PLAN, False), (WHOLE_SALES, True)])
def test_realised_pnl_worked_out_column_wide_equals_that_of_each_fill(candle_files, monkeypatch, plan, fits):
    monkeypatch.setattr(results_run, "PLAN", plan)
    recording = results_run.run(candle_files).recording()
    columns = fill_columns(recording)
    text = texts(recording.realised().pnl)
    assert (columns.pnl is not None) == fits
    assert pa.types.is_decimal(columns.pnl_exact().type) == fits  # else the exact text: no decimal128 holds it
    assert columns.pnl_exact().equals(exact_column(text))
    assert columns.number["pnl"].tolist() == floats(text).to_pylist()
    assert [fill.pnl for fill in recording.fills] == recording.realised().pnl
    assert {fill.code for fill in recording.fills if fill.pnl} == {HYPE, BTC, ETH}
