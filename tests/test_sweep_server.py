"""The server process the default pool's workers are forked from: the process a user runs starts it when it asks
zarn for `sweep`, `optimize` or `walk_forward`, so that its imports overlap the caller's; the server and the
workers, importing the same script, start none of their own, and nor does code that only imports the modules
below (a Dask worker running a sweep's task, the command line)."""

import os
import pathlib
import subprocess
import sys
import textwrap

import pytest

from zarn.data.sample import write_sample_data
from zarn.research.server import SINGLE_THREADED

psutil = pytest.importorskip("psutil")

HERE = pathlib.Path(__file__).resolve().parent

SCRIPT = """
import sys
sys.path.insert(0, {tests!r})
import psutil
import sweep_workers
from zarn import Codes, sweep

def servers():
    return [child.pid for child in psutil.Process().children() if "forkserver" in " ".join(child.cmdline())]

if __name__ == "__main__":
    started = servers()
    table = sweep(sweep_workers.Fragile, [{{"n": n, "fate": "servers"}} for n in range(2)], begin="2024-01-01 00:00",
                  end="2024-01-01 00:10", symbols=[(Codes.BTC_SWAP, "0", "0", 10)], workdir={workdir!r},
                  history_size=0, progress=False)
    print(len(started), started == servers(), table.column("error").to_pylist())
"""


def test_importing_the_sweep_starts_the_one_server_its_sweeps_use(tmp_path):
    write_sample_data(tmp_path, begin="2024-01-01 00:00", end="2024-01-01 00:10")
    script = tmp_path / "script.py"
    script.write_text(textwrap.dedent(SCRIPT.format(tests=str(HERE), workdir=str(tmp_path))))
    done = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, timeout=120)
    assert (done.stdout, done.stderr) == ("1 True ['ValueError: server None', 'ValueError: server None']\n", "")


THREADS = """
import os, sys
sys.path.insert(0, {tests!r})
import numpy  # the caller's own thread pools start
import sweep_workers
from zarn import Codes, sweep

if __name__ == "__main__":
    table = sweep(sweep_workers.Fragile, [{{"n": 0, "fate": "threads"}}], begin="2024-01-01 00:00",
                  end="2024-01-01 00:10", symbols=[(Codes.BTC_SWAP, "0", "0", 10)], workdir={workdir!r},
                  history_size=0, progress=False)
    print(table.column("error").to_pylist(), "OPENBLAS_NUM_THREADS" in os.environ)
"""


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="counts threads in /proc")
def test_the_server_forks_the_workers_with_no_thread_but_its_own(tmp_path):
    write_sample_data(tmp_path, begin="2024-01-01 00:00", end="2024-01-01 00:10")
    script = tmp_path / "script.py"
    script.write_text(textwrap.dedent(THREADS.format(tests=str(HERE), workdir=str(tmp_path))))
    unset = {name: value for name, value in os.environ.items() if name not in SINGLE_THREADED}
    done = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, timeout=120, env=unset)
    assert (done.stdout, done.stderr) == ("['ValueError: server threads 1, OPENBLAS_NUM_THREADS 1'] False\n", "")


@pytest.mark.parametrize("imports, servers", [
    ("from zarn import optimize", 1),
    ("from zarn.research import walk_forward", 1),
    ("import zarn.research.worker, zarn.research.grid, zarn.cli", 0),
])
def test_the_server_starts_when_a_sweep_is_asked_for(imports, servers):
    code = (f"import psutil; {imports}; "
            "print(sum('forkserver' in ' '.join(child.cmdline()) for child in psutil.Process().children()))")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert (done.stdout, done.stderr) == (f"{servers}\n", "")
