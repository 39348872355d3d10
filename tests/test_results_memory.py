"""Results made again and again from one recording keep no memory: the times become `datetime`s without Arrow's
conversion of zoned timestamps, which keeps about 48 bytes of each value it converts (pyarrow 26)."""

import os
import pickle
import subprocess
import sys

import results_run
from footprint import footprint, start_every_pool_thread
from zarn import stats


def growth_over_the_last_rounds(path, rounds=300, windows=3):
    """The resident bytes and tracked objects a process gains over each of `windows` spells of `rounds` rounds
    after `rounds` to warm up, each round making the sheet and the samples of a fresh copy of the recording at
    `path`; the median of each. What a round keeps shows in every spell; a heap an allocator thread first opens
    late, on a loaded machine, shows in one."""
    with open(path, "rb") as file:
        kept = file.read()
    start_every_pool_thread()

    def one_round():
        recording = pickle.loads(kept)
        stats(recording)
        recording.samples()
        recording.moments()

    for _ in range(rounds):
        one_round()
    gains = []
    for _ in range(windows):
        before = footprint()
        for _ in range(rounds):
            one_round()
        after = footprint()
        gains.append((after[0] - before[0], after[1] - before[1]))
    return tuple(sorted(gain[column] for gain in gains)[windows // 2] for column in (0, 1))


def test_the_sheet_and_the_samples_made_many_times_hold_memory_flat(candle_files, tmp_path):
    path = tmp_path / "recording.pickle"
    path.write_bytes(pickle.dumps(results_run.run(candle_files).recording()))
    here = os.path.dirname(os.path.abspath(__file__))
    measure = (f"import sys; sys.path.insert(0, {here!r}); import test_results_memory; "
               f"print(*test_results_memory.growth_over_the_last_rounds({str(path)!r}))")
    done = subprocess.run([sys.executable, "-c", measure], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    resident, objects = map(int, done.stdout.split())
    # 300 rounds of 230 times each: 3.3 MB a spell if every time converted kept its 48 bytes.
    assert resident < 1 << 20
    assert objects < 100
