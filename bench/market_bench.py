"""The whole market: all 395 instruments over a span of minutes (30 days by default), an idle strategy. Prints
the time of `launche()` split into loading and the step loop, the step loop per minute and per instrument-minute,
the step loop scaled to a year, and the growth of resident memory during the run beside the size of the decoded
columns (six 8-byte columns and a bit-packed boolean per row).

  PYTHONPATH=<your install of zarn> .venv/bin/python bench/market_bench.py [--days N]

A year of all 395 instruments decodes to about 11 GiB, more than a shared 24 GiB machine should give one
benchmark; the default month is a twelfth of it. The files are written (vectorised, ZSTD) by a child process
first, so that the writer's memory is not counted. ZARN_CHECK_REFRESH is dropped.
"""

import os
import subprocess
import sys
import tempfile
import time

os.environ.pop("ZARN_CHECK_REFRESH", None)

BEGIN_NS = 1704038400 * 10**9  # 2024-01-01 00:00 +08:00
MINUTE_NS = 60 * 10**9
MINUTES_PER_YEAR = 525_600


def days():
    return int(sys.argv[sys.argv.index("--days") + 1]) if "--days" in sys.argv else 30


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def write_files(root, minutes):
    import numpy as np
    import pyarrow as pa
    import pyarrow.ipc as ipc

    from zarn import Codes
    from zarn.data.files import CANDLE_SCHEMA, candle_path

    steps = np.arange(minutes, dtype=np.int64)
    times = pa.array(BEGIN_NS + steps * MINUTE_NS, pa.timestamp("ns", tz="Asia/Shanghai"))
    finish = pa.array(np.ones(minutes, dtype=bool))
    for code in Codes.members():
        phase = int(code) * 37
        opens = 100.0 + 10.0 * np.sin((steps + phase) / 720.0) + (steps % 17) * 0.01
        batch = pa.record_batch([times, pa.array(opens), pa.array(opens * 1.001), pa.array(opens * 0.999),
                                 pa.array(opens + 0.005), pa.array((steps % 100).astype(np.float64)), finish],
                                schema=CANDLE_SCHEMA)
        path = candle_path(root, code)
        path.parent.mkdir(parents=True, exist_ok=True)
        with ipc.new_file(str(path), CANDLE_SCHEMA, options=ipc.IpcWriteOptions(compression="zstd")) as writer:
            writer.write_batch(batch)


def measure(root, minutes):
    from zarn import Backtest, Codes, Strategy

    os.chdir(root)
    seen = {}

    class Idle(Strategy):
        def __on_history_candle__(self, code, batch):
            seen["decoded"] = seen.get("decoded", 0) + batch.nbytes
            seen["loaded"] = time.perf_counter_ns()

        def __on_stop__(self):
            seen["resident"] = resident_bytes()

    end_ns = BEGIN_NS + (minutes - 1) * MINUTE_NS
    end = time.strftime("%Y-%m-%d %H:%M", time.gmtime(end_ns // 10**9 + 8 * 3600))
    codes = Codes.members()
    backtest = Backtest(Idle, None, "2024-01-01 00:00", end, [(code, 0, 0, 1) for code in codes], history_size=0)
    before = resident_bytes()
    started = time.perf_counter_ns()
    backtest.launche()
    ended = time.perf_counter_ns()
    load_s = (seen["loaded"] - started) / 1e9
    loop_s = (ended - seen["loaded"]) / 1e9
    grown = seen["resident"] - before
    print(f"{len(codes)} instruments x {minutes} minutes ({minutes / 1440:.0f} days)")
    print(f"launche            {load_s + loop_s:8.2f} s   (loading {load_s:.2f} s, step loop {loop_s:.2f} s)")
    print(f"step loop          {loop_s * 1e9 / minutes:8.0f} ns a minute, "
          f"{loop_s * 1e9 / minutes / len(codes):.1f} ns per instrument-minute")
    print(f"step loop, a year  {loop_s * MINUTES_PER_YEAR / minutes:8.2f} s   (scaled; target <= 5 s)")
    print(f"decoded columns    {seen['decoded'] / 2**20:8.1f} MiB")
    print(f"resident growth    {grown / 2**20:8.1f} MiB   ({grown / seen['decoded']:.2f}x; target <= 1.1x)")


def main():
    minutes = days() * 1440
    with tempfile.TemporaryDirectory() as root:
        here = os.path.dirname(os.path.abspath(__file__))
        subprocess.run([sys.executable, "-c", f"import sys; sys.path.insert(0, {here!r}); "
                        f"import market_bench; market_bench.write_files({root!r}, {minutes})"], check=True)
        measure(root, minutes)


if __name__ == "__main__":
    sys.exit(main())
