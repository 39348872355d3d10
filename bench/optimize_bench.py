"""Model-based search against the grid: the swap trend example's two window lengths on the synthetic sample
candles (two days of minutes, two swaps), every point of a 10 × 10 grid run by `zarn.sweep`, against
`zarn.optimize` (TPE) with a budget of a third of the grid's runs, for several seeds. Both run in the same
process, side by side, on the default pool. Printed: the runs and the time of each, as ratios to the grid's, and
how good the search's best point is: its rank among the grid's points and its return against the grid's best.

  .venv/bin/python bench/optimize_bench.py
"""

import os
import pathlib
import sys
import tempfile
import time

os.environ.pop("ZARN_CHECK_REFRESH", None)

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "examples"))

FAST = [3, 5, 8, 10, 15, 20, 25, 30, 40, 50]
SLOW = [60, 75, 90, 105, 120, 150, 180, 210, 240, 300]
BEGIN, END = "2024-01-01", "2024-01-02 23:59"
TRIALS = len(FAST) * len(SLOW) // 3
SEEDS = (0, 1, 2)
STATISTIC = "return_pct"


def main():
    import swap_trend

    from zarn import optimize, sweep
    from zarn.data.sample_workdir import prepare_sample_workdir

    fixed = {name: [value] for name, value in swap_trend.PARAMS.items() if name not in ("fast", "slow")}
    space = {"fast": FAST, "slow": SLOW, **fixed}  # lists: a grid for the sweep, choices for the search
    options = dict(begin=BEGIN, end=END, symbols=swap_trend.SYMBOLS, cash=0, margin=1000,
                   history_size=max(SLOW), maximize=STATISTIC, progress=False)
    with tempfile.TemporaryDirectory() as workdir:
        prepare_sample_workdir(workdir, end=END)
        started = time.perf_counter()
        grid = sweep(swap_trend.SwapTrend, space, workdir=workdir, **options)
        grid_seconds = time.perf_counter() - started
        values = grid.column(STATISTIC).to_pylist()
        best = values[0]
        points = grid.select(["fast", "slow"]).to_pylist()
        ranks = {(row["fast"], row["slow"]): rank for rank, row in enumerate(points)}
        print(f"grid: {grid.num_rows} runs, {grid_seconds:.2f} s, best {STATISTIC} {best:.4f} at "
              f"fast={grid['fast'][0]}, slow={grid['slow'][0]}")
        for seed in SEEDS:
            started = time.perf_counter()
            found = optimize(swap_trend.SwapTrend, space, n_trials=TRIALS, seed=seed, workdir=workdir, **options)
            seconds = time.perf_counter() - started
            point = (found.best_params["fast"], found.best_params["slow"])
            print(f"optimize seed {seed}: {found.runs} runs ({found.runs / grid.num_rows:.2f}× the grid's) for "
                  f"{found.trials} trials, {seconds:.2f} s ({seconds / grid_seconds:.2f}× the grid's); best "
                  f"{found.best_value:.4f} at fast={point[0]}, slow={point[1]}: rank {ranks[point] + 1} of "
                  f"{grid.num_rows}, {found.best_value - best:+.4f} from the grid's best")


if __name__ == "__main__":
    main()
