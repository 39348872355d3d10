"""The trades and the nav worked out column-wide, against the same figures worked out here one fill and one sample
at a time with exact rationals, from what the engine showed the strategy."""

import decimal
import pickle
from decimal import Decimal
from fractions import Fraction

import pytest

import results_run
from results_run import BTC, HYPE
from zarn import Direction, Side, Timer, stats
from zarn.results import exact_ints, ledger
from zarn.results.tables import equity_table, fills_table, trades_table

# Selling only whole holdings keeps the spot cost basis free of division.
WHOLE_SALES = {**results_run.PLAN, 6: [(BTC, Direction.Long, Side.Buy, "0.02")]}


class Watched(results_run.RoundTrips):
    """Also keeps, at every Minutely event, what the nav's formula reads from the engine."""

    def __on_init__(self, params):
        super().__on_init__(params)
        self.navs = [self.nav()]

    def __on_timer__(self, timer):
        if timer == Timer.Minutely:
            self.navs.append(self.nav())
        super().__on_timer__(timer)

    def nav(self):
        context = self.context
        nav = Fraction(context.cash.total) + Fraction(context.margin.total)
        for symbol in context.symbols.values():
            for side, sign in ((symbol.position.long, 1), (symbol.position.short, -1)):
                held, last = Fraction(side.size.total), Fraction(symbol.last_price)
                if symbol.code.is_spot():
                    nav += held * last
                elif last:
                    nav += sign * (last - Fraction(side.price)) * held
        return nav


@pytest.fixture(params=[("partial sales", results_run.PLAN, "2024-01-01 03:44", False),
                        ("partial sales, Python's integers throughout", results_run.PLAN, "2024-01-01 03:44", True),
                        ("whole sales, all open at the end", WHOLE_SALES, "2024-01-01 03:44", False),
                        ("whole sales, the spot pair flat at the end", WHOLE_SALES, "2024-01-01 03:40", False)],
                ids=lambda param: param[0])
def run(request, candle_files, monkeypatch):
    _, plan, end, wide = request.param
    if wide:  # as for columns wider than the core's 128 bits
        for module, name in ((exact_ints, "_scaled_texts"), (exact_ints, "_quotients"), (exact_ints, "_decimal_words"),
                             (ledger, "_spot_costs")):
            monkeypatch.setattr(module, name, lambda *args: None)
    monkeypatch.setattr(results_run, "PLAN", plan)
    monkeypatch.setattr(results_run, "RoundTrips", Watched)
    return results_run.run(candle_files, end=end)


def test_the_nav_is_its_formula_on_the_engines_figures_to_the_last_digit(run):
    nav = equity_table(run, exact=True).column("nav_exact").to_pylist()
    assert [Fraction(value) for value in nav] == run.strategy.navs  # the stop shares the last minute's sample


def test_the_trades_net_pnl_adds_up_to_the_change_of_the_nav_exactly(run):
    nav = equity_table(run, exact=True).column("nav_exact").to_pylist()
    net = trades_table(run).column("net_pnl_exact").to_pylist()
    assert sum(net) == nav[-1] - nav[0]
    assert stats(run)["fees"] == sum(trades_table(run).column("fees_exact").to_pylist())


def test_spot_cost_is_averaged_exactly_and_a_closed_trade_keeps_no_residue(run):
    """Every closed HYPE trade realises its proceeds less what its buys cost, to the last digit, however the
    partial sales before divided the cost."""
    fills = [fill for fill in run.fills if fill.code == HYPE]
    lives, life = [], []
    for fill in fills:
        life.append(fill)
        if not fill.held:
            lives.append(life)
            life = []
    closed = [row for row in trades_table(run).to_pylist() if row["code"] == "HYPE" and row["exit_time"]]
    assert len(closed) == len(lives) > 5
    for row, life in zip(closed, lives):
        bought = sum((f.held - before) * f.price for f, before in zip(life, [0] + [f.held for f in life]) if f.adds)
        sold = sum(f.size * f.price for f in life if not f.adds)
        assert row["gross_pnl_exact"] == sold - bought
        assert row["gross_pnl_exact"] == sum(f.pnl for f in life)


def test_a_partial_sale_realises_the_average_cost_of_the_coins_sold_rounded_once(candle_files, monkeypatch):
    monkeypatch.setattr(results_run, "RoundTrips", Watched)
    run = results_run.run(candle_files)
    def digits(value):
        return max(0, -value.as_tuple().exponent)

    # The ledger's scale: the most digits of a product of a price with a size or a fee, or of a margin.
    scale = max(max(digits(f.price) + max(digits(f.size), digits(f.fee), digits(f.held)) for f in run.fills),
                max(digits(margin) for _, margin in run.recording().balances))
    cost = held = Fraction(0)
    for fill in (fill for fill in run.fills if fill.code == HYPE):
        if fill.adds:
            cost += (Fraction(fill.held) - held) * Fraction(fill.price)
            expected = Fraction(0)
        else:
            share = cost if not fill.held else cost * Fraction(fill.size) / held
            share = Fraction(round(share * 10**scale), 10**scale)  # half to even, at the ledger's scale
            cost -= share
            expected = Fraction(fill.size) * Fraction(fill.price) - share
        held = Fraction(fill.held)
        assert Fraction(fill.pnl) == expected


def test_the_callers_decimal_context_changes_no_figure(candle_files):
    recording = results_run.run(candle_files).recording()

    def results(precision):
        copy = pickle.loads(pickle.dumps(recording))  # nothing worked out yet
        with decimal.localcontext(decimal.Context(prec=precision)):
            return (equity_table(copy, exact=True), fills_table(copy), trades_table(copy), stats(copy),
                    copy.samples(), copy.fills)

    assert results(6) == results(28)
