"""How a sweep stops: SIGINT to the sweep's own process (a notebook's interrupt, `kill -INT`) ends it with every
worker and every process the runs started, whether the process then exits or catches the interrupt and goes on;
a sweep's process killed outright takes them along too; a run that outlasts `timeout` fails its own row only."""

import os
import pathlib
import signal
import subprocess
import sys
import textwrap
import time

import pytest

from zarn import Codes, sweep
from zarn.data.sample import write_sample_data

psutil = pytest.importorskip("psutil")

HERE = pathlib.Path(__file__).resolve().parent
BEGIN, END = "2024-01-01 00:00", "2024-01-01 00:10"
SYMBOLS = [(Codes.BTC_SWAP, "0.00035", "0.0001", 10)]
WORKERS = 3


@pytest.fixture(scope="module")
def workdir(tmp_path_factory):
    directory = tmp_path_factory.mktemp("sweep_stops")
    write_sample_data(directory, begin=BEGIN, end=END)
    return directory


SWEEPING = """
import os
import sys
sys.path.insert(0, {tests!r})
os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:{workers}])  # a default pool of that many workers
import sweep_workers
from zarn import Codes, sweep

def run(executor=None, fate="spawn"):
    sweep(sweep_workers.Fragile, [{{"n": n, "fate": fate}} for n in range(2 * {workers})], begin={begin!r},
          end={end!r}, symbols=[(Codes.BTC_SWAP, "0", "0", 10)], workdir={workdir!r}, history_size=0,
          progress=False, executor=executor)

if __name__ == "__main__":
    {body}
"""

CATCHING = """try:
        run()
    except KeyboardInterrupt:
        print("caught", flush=True)
        sys.stdin.readline()"""

ON_DASK = """from distributed import Client, LocalCluster
    with LocalCluster(n_workers={workers}, threads_per_worker=1, dashboard_address=":0", silence_logs=40) as cluster, \\
            Client(cluster) as client:
        run(client.get_executor(), "nap")""".format(workers=WORKERS)


def started_sweep(tmp_path, workdir, body):
    """A process running a sweep of runs that each start a `sleep` and hang, once every worker's `sleep` is up;
    with every process under it."""
    script = tmp_path / "sweeping.py"
    script.write_text(SWEEPING.format(tests=str(HERE), workers=WORKERS, begin=BEGIN, end=END, workdir=str(workdir),
                                      body=body))
    environment = {**os.environ, "PYTHONUNBUFFERED": "1"}
    sweeping = subprocess.Popen([sys.executable, str(script)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, env=environment, start_new_session=True)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        under = psutil.Process(sweeping.pid).children(recursive=True)
        if sum(process.name() == "sleep" for process in under) == WORKERS:
            return sweeping, under
        time.sleep(0.05)
    sweeping.kill()
    raise AssertionError(f"the runs did not start: {sweeping.communicate()}")


def alive(processes):
    return [process for process in processes if process.is_running() and process.status() != psutil.STATUS_ZOMBIE]


def alive_after(processes, seconds):
    deadline = time.monotonic() + seconds
    while alive(processes) and time.monotonic() < deadline:
        time.sleep(0.05)
    return alive(processes)


def test_sigint_to_the_sweeps_process_ends_it_with_every_worker_within_two_seconds(tmp_path, workdir):
    sweeping, under = started_sweep(tmp_path, workdir, "run()")
    interrupted = time.monotonic()
    sweeping.send_signal(signal.SIGINT)
    out, err = sweeping.communicate(timeout=30)
    assert time.monotonic() - interrupted < 2
    assert sweeping.returncode != 0 and err.rstrip().endswith("KeyboardInterrupt"), err
    # The output closes as the last process holding it exits, a moment before that process is gone: the server the
    # workers came from and the resource tracker follow the sweep's process out, the runs' sleeps their workers.
    assert alive_after(under, 1.0) == []


def test_a_sweep_whose_process_is_killed_takes_its_workers_along(tmp_path, workdir):
    sweeping, under = started_sweep(tmp_path, workdir, "run()")
    sweeping.kill()
    sweeping.communicate(timeout=30)
    # Each worker sees its pipe hang up and kills its process group; the server they came from then exits.
    assert alive_after(under, 2.0) == []


def test_a_process_that_catches_the_interrupt_goes_on_without_the_sweeps_processes(tmp_path, workdir):
    sweeping, under = started_sweep(tmp_path, workdir, CATCHING)
    # The workers, each the parent of its run's sleep, and the sleeps: not the server the workers came from.
    sleeps = [process for process in under if process.name() == "sleep"]
    workers = [process for process in under if any(child.name() == "sleep" for child in process.children())]
    sweeping.send_signal(signal.SIGINT)
    assert sweeping.stdout.readline() == "caught\n"
    assert len(workers) == len(sleeps) == WORKERS
    # The sweep waited for its workers; the sleeps, killed with their workers' process groups, are then reaped by
    # init, a moment later on a loaded machine.
    assert alive(workers) == []
    assert alive_after(sleeps, 1.0) == []
    sweeping.communicate("\n", timeout=30)
    assert sweeping.returncode == 0


def test_sigint_ends_a_sweep_on_a_dask_cluster_within_five_seconds(tmp_path, workdir):
    pytest.importorskip("distributed")
    # Dask cannot stop a run its worker's thread has started: the runs here end by themselves within two seconds.
    sweeping, under = started_sweep(tmp_path, workdir, ON_DASK)
    interrupted = time.monotonic()
    sweeping.send_signal(signal.SIGINT)
    try:
        out, err = sweeping.communicate(timeout=30)
    finally:
        sweeping.kill()
    assert time.monotonic() - interrupted < 5
    assert err.rstrip().endswith("KeyboardInterrupt"), err
    # Dask's own processes (its workers, the resource tracker) exit as their parents do, at most moments later.
    assert alive_after(under, 1.0) == []


def test_a_run_that_outlasts_the_timeout_fails_its_row_and_the_rest_go_on(workdir):
    import sweep_workers

    fates = [None, "hang", None, "spawn", None, None]
    table = sweep(sweep_workers.Fragile, [{"n": n, "fate": fate} for n, fate in enumerate(fates)], begin=BEGIN,
                  end=END, symbols=SYMBOLS, workdir=workdir, history_size=0, progress=False, timeout=3)
    late = "TimeoutError: the run took longer than 3 s"
    assert table.column("error").to_pylist() == [None, late, None, late, None, None]
    assert table.column("run_seconds").is_null().to_pylist() == [fate is not None for fate in fates]
    assert [process.name() for process in psutil.Process().children(recursive=True)
            if process.name() == "sleep"] == []


def test_the_tasks_a_worker_held_behind_a_failed_run_go_to_another_and_each_run_has_its_own_timeout(workdir,
                                                                                                     monkeypatch):
    import sweep_workers

    # Two workers, each holding two tasks after its first short run: the ones behind the run that dies (3) and
    # the one that hangs (7) go to the fresh workers; the second two-second nap waited two seconds in its
    # worker's pipe, which its timeout leaves out.
    monkeypatch.setattr(sys.modules["zarn.research.pool"], "usable_cores", lambda: 2)
    fates = [None, None, "die", None, "nap", "nap", "hang", None, None, None]
    table = sweep(sweep_workers.Fragile, [{"n": n, "fate": fate} for n, fate in enumerate(fates)], begin=BEGIN,
                  end=END, symbols=SYMBOLS, workdir=workdir, history_size=0, progress=False, timeout=3)
    died = ("BrokenProcessPool: A process in the process pool was terminated abruptly while the future was running "
            "or pending.")
    late = "TimeoutError: the run took longer than 3 s"
    assert table.column("error").to_pylist() == [None, None, died, None, None, None, late, None, None, None]
