"""A parameter sweep of the swap trend strategy (swap_trend.py): every pair of its two window lengths, the fast
one shorter than the slow one, backtested in parallel worker processes on the synthetic sample candles, then the
best parameter sets by return.

    .venv/bin/python examples/swap_trend_sweep.py

The strategy class is imported from its module, so that every worker process can import it too."""

from swap_trend import PARAMS, SYMBOLS, SwapTrend

from zarn import sweep
from zarn.cli.demo import prepare_example

# Both window lengths vary; the other parameters keep the example's values.
GRID = {"fast": [10, 20, 30, 60], "slow": [60, 120, 240],
        **{name: [value] for name, value in PARAMS.items() if name not in ("fast", "slow")}}
MAXIMIZE = "return_pct"
SHOWN = ["fast", "slow", MAXIMIZE, "sharpe", "max_drawdown_pct", "trades", "win_rate_pct", "fees", "run_seconds",
         "error"]
TOP = 5


def main(argv=None):
    args = prepare_example("swap_trend_sweep", "Sweeps the window lengths of the swap trend strategy.", argv)
    table = sweep(SwapTrend, GRID, begin=args.begin, end=args.end, symbols=SYMBOLS, workdir=args.workdir,
                  maximize=MAXIMIZE, constraint=lambda params: params["fast"] < params["slow"],
                  # The history before `begin` must cover the longest slow window of the grid.
                  cash=0, margin=1000, history_size=max(GRID["slow"]))
    print(f"{table.num_rows} parameter sets, the best {TOP} by {MAXIMIZE}:")
    top = table.select(SHOWN).slice(0, TOP).to_pandas().fillna({"error": ""})
    print(top.to_string(index=False))


if __name__ == "__main__":
    main()
