"""A sweep through Ray, with the small executor the guide shows: Ray's object references turned into futures.
Ray runs in a network namespace of its own whose only address is loopback, so that none of its services can
listen or connect beyond it. Needs root, iproute2 and the ray wheel; skips saying why otherwise."""

import json
import os
import pathlib
import sys
import textwrap

import pytest

from network_hosts import network_hosts, unavailable

pytest.importorskip("ray")
WHY = unavailable()
if os.environ.get("ZARN_SANITIZER_PRELOAD"):
    # Ray's own extension reads freed memory as it sets its process titles, which the sanitizer reports.
    WHY = "does not run under the sanitizers: ray's _raylet extension has a use-after-free of its own"
pytestmark = pytest.mark.skipif(WHY is not None, reason=f"the Ray test {WHY}")

TESTS = pathlib.Path(__file__).resolve().parent

DRIVER = textwrap.dedent('''
    import concurrent.futures, json, sys
    import ray
    import sweep_workers
    from zarn import Codes, sweep


    class RayExecutor(concurrent.futures.Executor):
        def submit(self, fn, /, *args, **kwargs):
            return ray.remote(num_cpus=1)(fn).remote(*args, **kwargs).future()


    if __name__ == "__main__":
        workdir, path = sys.argv[1:3]
        ray.init(num_cpus=2, include_dashboard=False, log_to_driver=False,
                 runtime_env={"env_vars": {"PYTHONPATH": path}})
        grid = [{"n": n, "fate": fate} for n, fate in enumerate([None, "raise", None, None])]
        table = sweep(sweep_workers.Fragile, grid, begin="2024-01-01 00:00", end="2024-01-01 00:10",
                      symbols=[(Codes.BTC_SWAP, "0.00035", "0.0001", 10)], workdir=workdir, history_size=0,
                      progress=False, executor=RayExecutor())
        print(json.dumps({name: table.column(name).to_pylist() if name in table.column_names else None
                          for name in ("n", "error", "return_pct")}))
        ray.shutdown()
''')


def test_a_sweep_runs_on_ray_through_its_futures(tmp_path):
    from zarn.data.sample import write_sample_data

    write_sample_data(tmp_path, instruments=["BTC_SWAP"], begin="2024-01-01 00:00", end="2024-01-01 00:10")
    driver = tmp_path / "driver.py"
    driver.write_text(DRIVER)
    with network_hosts(f"zr{os.getpid() % 100000}h", 1) as hosts:
        path = os.pathsep.join(filter(None, [str(TESTS), os.environ.get("PYTHONPATH")]))
        done = hosts.run(0, ["env", f"PYTHONPATH={path}", sys.executable, str(driver), str(tmp_path), path],
                         timeout=180)
    assert done.returncode == 0, done.stderr[-3000:]
    table = json.loads(done.stdout.strip().splitlines()[-1])
    assert table["n"] == [0, 1, 2, 3]
    assert table["error"] == [None, "ValueError: refused 1", None, None]
    assert table["return_pct"][0] == table["return_pct"][2] == 0.0 and table["return_pct"][1] is None
