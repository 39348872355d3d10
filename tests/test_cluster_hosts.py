"""A sweep on a Dask cluster of three hosts, each a Linux network namespace: the scheduler (and the caller) on
one, a worker on each of the others, all reading the candle files from one shared directory. One worker's host
fails mid-sweep (every process on it killed); the sweep still gives every row, the failed host's runs retried
on the other. Needs root and iproute2, as in CI; skips saying why otherwise."""

import json
import os
import sys
import textwrap
import time

import pytest

from network_hosts import network_hosts, unavailable

pytest.importorskip("distributed")
WHY = unavailable()
pytestmark = pytest.mark.skipif(WHY is not None, reason=f"the network-namespace cluster test {WHY}")

RUNS = 12
PORT = 8786
# A worker that falls silent without closing its connections is given up after this, and its tasks moved on.
WORKER_TTL = "3s"

DRIVER = textwrap.dedent('''
    import json, os, sys, time, uuid
    from distributed import Client, get_worker
    from zarn import Codes, Strategy, sweep

    MARKS, WORKDIR, SCHEDULER, RUNS = sys.argv[1:5]


    class Slow(Strategy):
        """Takes a while to start, and notes which worker ran it when it stops."""

        def __on_init__(self, params):
            super().__on_init__(params)
            self.worker = get_worker().address
            time.sleep(0.5)

        def __on_stop__(self):
            mark = os.path.join(MARKS, f"{self.params['n']}-{uuid.uuid4().hex}.json")
            with open(mark, "w") as file:
                json.dump({"n": self.params["n"], "worker": self.worker}, file)


    if __name__ == "__main__":
        with Client(SCHEDULER, timeout=30) as client:
            client.wait_for_workers(2, timeout=60)
            table = sweep(Slow, {"n": list(range(int(RUNS)))}, begin="2024-01-01 00:00", end="2024-01-01 00:30",
                          symbols=[(Codes.BTC_SWAP, "0.00035", "0.0001", 10)], workdir=WORKDIR, progress=False,
                          executor=client.get_executor())
        print(json.dumps({name: table.column(name).to_pylist() for name in ("n", "return_pct", "error")}))
''')


def marks(directory, leaving_out=()):
    return [json.loads(path.read_text()) for path in directory.glob("*.json") if path.name not in leaving_out]


def test_a_sweep_survives_the_loss_of_a_worker_host(tmp_path, monkeypatch):
    from zarn.data.sample import write_sample_data

    workdir, marked = tmp_path / "shared", tmp_path / "marks"
    marked.mkdir()
    write_sample_data(workdir, instruments=["BTC_SWAP"], begin="2024-01-01 00:00", end="2024-01-01 00:30")
    driver = tmp_path / "driver.py"
    driver.write_text(DRIVER)
    monkeypatch.setenv("DASK_DISTRIBUTED__SCHEDULER__WORKER_TTL", WORKER_TTL)
    with network_hosts(f"zc{os.getpid() % 100000}h", 3) as hosts:
        scheduler = f"tcp://{hosts.address(0)}:{PORT}"
        hosts.start(0, [sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", hosts.address(0),
                        "--port", str(PORT), "--no-dashboard"], tmp_path / "scheduler.log")
        for index in (1, 2):
            hosts.start(index, [sys.executable, "-m", "distributed.cli.dask_worker", scheduler, "--host",
                                hosts.address(index), "--nthreads", "1", "--nworkers", "1", "--no-dashboard",
                                "--memory-limit", "0"], tmp_path / f"worker{index}.log")
        caller = hosts.start(0, [sys.executable, str(driver), str(marked), str(workdir), scheduler, str(RUNS)],
                             tmp_path / "driver.log")
        doomed = f"tcp://{hosts.address(1)}:"
        # Mid-sweep: once the doomed host has finished a run and three runs are in.
        deadline = time.monotonic() + 90
        while not (len(marks(marked)) >= 3 and any(mark["worker"].startswith(doomed) for mark in marks(marked))):
            assert caller.poll() is None and time.monotonic() < deadline, (tmp_path / "driver.log").read_text()
            time.sleep(0.05)
        hosts.kill(1)
        before = {path.name for path in marked.iterdir()}
        caller.wait(timeout=120)
        output = (tmp_path / "driver.log").read_text()
    assert caller.returncode == 0, output
    table = json.loads(output.strip().splitlines()[-1])
    # Every run has its row, each finished (retried on the other host when the doomed one had it), none lost.
    assert sorted(table["n"]) == list(range(RUNS))
    assert table["error"] == [None] * RUNS and table["return_pct"] == [0.0] * RUNS
    after = marks(marked, leaving_out=before)
    assert after and all(not mark["worker"].startswith(doomed) for mark in after)
